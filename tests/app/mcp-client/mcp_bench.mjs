// Latency of tools/call through the MCP TypeScript SDK's client: p50 and p90 in microseconds per
// tool, written as JSON to MCP_BENCH_OUT. Run by bench/mcp_page_bench.cpp, which serves MCP_URL, and
// by bench/agent/run.sh against the running browser (MCP_BENCH_TOOLS names the tools).
import { writeFileSync } from 'node:fs';
import { Client } from '@modelcontextprotocol/sdk/client/index.js';
import { StreamableHTTPClientTransport } from '@modelcontextprotocol/sdk/client/streamableHttp.js';

const client = new Client({ name: 'wickpane-bench', version: '1.0.0' });
await client.connect(new StreamableHTTPClientTransport(new URL(process.env.MCP_URL)));

const runs = Number(process.env.MCP_BENCH_RUNS || 200);
const call = async (name, args) => {
  const r = await client.callTool({ name, arguments: args });
  if (r.isError) throw new Error(`${name} failed: ${r.content[0].text}`);
  return r;
};
// navigate_wait: navigate to MCP_NAV_URL?n=<i>, whose script titles the page with its query, then
// ask for the state until that title shows and the load is over (as an agent waits for a page).
const navigateWait = async (i) => {
  const query = `?n=${i}`;
  await call('navigate', { url: process.env.MCP_NAV_URL + query });
  for (;;) {
    const s = JSON.parse((await call('state', {})).content[0].text);
    if (s.title === query && !s.loading) return;
  }
};
const all = {
  page_eval: () => call('page_eval', { js: '1+1' }),
  page_text: () => call('page_text', {}),
  page_snapshot: () => call('page_snapshot', {}),
  page_elements: () => call('page_elements', {}),
  navigate_wait: navigateWait,
};
const names = (process.env.MCP_BENCH_TOOLS || 'page_eval,page_text,page_snapshot').split(',');
const out = {};
for (const name of names) {
  const us = [];
  for (let i = 0; i < runs + 10; i++) {
    const t0 = process.hrtime.bigint();
    await all[name](i);
    const t = Number(process.hrtime.bigint() - t0) / 1000;
    if (i >= 10) us.push(t);  // the first calls warm the connection pool and the page
  }
  us.sort((a, b) => a - b);
  out[name] = { p50: us[Math.floor(us.length / 2)], p90: us[Math.floor((us.length * 9) / 10)] };
}
await client.close();
writeFileSync(process.env.MCP_BENCH_OUT, JSON.stringify(out));
console.log(JSON.stringify(out));
