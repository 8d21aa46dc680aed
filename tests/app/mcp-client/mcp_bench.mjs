// Latency of tools/call through the MCP TypeScript SDK's client: p50 and p90 in microseconds per
// tool, written as JSON to MCP_BENCH_OUT. Run by bench/mcp_page_bench.cpp, which serves MCP_URL.
import { writeFileSync } from 'node:fs';
import { Client } from '@modelcontextprotocol/sdk/client/index.js';
import { StreamableHTTPClientTransport } from '@modelcontextprotocol/sdk/client/streamableHttp.js';

const client = new Client({ name: 'wickpane-bench', version: '1.0.0' });
await client.connect(new StreamableHTTPClientTransport(new URL(process.env.MCP_URL)));

const runs = Number(process.env.MCP_BENCH_RUNS || 200);
const tools = [
  ['page_eval', { js: '1+1' }],
  ['page_text', {}],
  ['page_snapshot', {}],
];
const out = {};
for (const [name, args] of tools) {
  const us = [];
  for (let i = 0; i < runs + 10; i++) {
    const t0 = process.hrtime.bigint();
    const r = await client.callTool({ name, arguments: args });
    const t = Number(process.hrtime.bigint() - t0) / 1000;
    if (r.isError) throw new Error(`${name} failed: ${r.content[0].text}`);
    if (i >= 10) us.push(t);  // the first calls warm the connection pool and the page
  }
  us.sort((a, b) => a - b);
  out[name] = { p50: us[Math.floor(us.length / 2)], p90: us[Math.floor((us.length * 9) / 10)] };
}
await client.close();
writeFileSync(process.env.MCP_BENCH_OUT, JSON.stringify(out));
console.log(JSON.stringify(out));
