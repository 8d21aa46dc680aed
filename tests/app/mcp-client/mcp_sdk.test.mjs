// The official MCP TypeScript SDK's client against the browser's MCP server.
// Run by tests/app/agent/mcp_sdk_test.cpp, which serves MCP_URL while this runs.
// With MCP_PAGE_URL set, a real page is open on that address and the page tools are driven too.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { Client } from '@modelcontextprotocol/sdk/client/index.js';
import { StreamableHTTPClientTransport } from '@modelcontextprotocol/sdk/client/streamableHttp.js';

const url = process.env.MCP_URL;
const pageUrl = process.env.MCP_PAGE_URL || '';

async function connect() {
  const client = new Client({ name: 'wickpane-test', version: '1.0.0' });
  await client.connect(new StreamableHTTPClientTransport(new URL(url)));
  return client;
}

function answerOf(result) {
  assert.equal(result.content[0].type, 'text');
  return JSON.parse(result.content[0].text);
}

test('initialize, list the tools, call state', async () => {
  const client = await connect();
  assert.equal(client.getServerVersion().name, 'wickpane');
  assert.equal(client.getServerVersion().version, '1.0.6');
  assert.match(client.getInstructions(), /^Wickpane: a real Chromium window/);
  const { tools } = await client.listTools();
  assert.equal(tools.length, 36);
  assert.equal(tools[0].name, 'instance_info');
  assert.deepEqual(tools.find((t) => t.name === 'page_fill').inputSchema.required, ['value']);
  const state = await client.callTool({ name: 'state', arguments: {} });
  assert.equal(state.isError, false);
  assert.equal(answerOf(state).ok, true);
  await client.ping();
  await client.close();
});

test('a tool outside the list is refused as a tool error', async () => {
  const client = await connect();
  const r = await client.callTool({ name: 'app_quit', arguments: {} });
  assert.equal(r.isError, true);
  assert.deepEqual(answerOf(r), { ok: false, error: 'unknown tool' });
  await client.close();
});

test('page tools on a real page', { skip: pageUrl ? false : 'no page engine in this run' }, async () => {
  const client = await connect();
  const call = async (name, args = {}) => client.callTool({ name, arguments: args });

  const info = answerOf(await call('page_info'));
  assert.equal(info.ok, true);
  assert.equal(info.page.url, pageUrl);

  const text = answerOf(await call('page_text'));
  assert.equal(text.ok, true);
  assert.match(text.text, /Hello agents/);

  const els = answerOf(await call('page_elements'));
  assert.equal(els.ok, true);
  const button = els.elements.find((e) => e.tag === 'button');
  assert.ok(button, 'the page has a button');

  assert.equal(answerOf(await call('page_click', { ref: button.ref })).ok, true);
  // The click's mouse events are not waited for: look at the title again for a moment.
  let title = '';
  for (let i = 0; i < 50 && title !== 'clicked'; i++) {
    title = answerOf(await call('page_eval', { js: 'document.title' })).result;
    if (title !== 'clicked') await new Promise((r) => setTimeout(r, 20));
  }
  assert.equal(title, 'clicked');

  const field = els.elements.find((e) => e.tag === 'input');
  assert.equal(answerOf(await call('page_fill', { ref: field.ref, value: 'typed by an agent' })).ok, true);
  const value = answerOf(await call('page_eval', { js: 'document.querySelector("input").value' }));
  assert.equal(value.result, 'typed by an agent');

  // A script whose own value says ok:false is still a successful call.
  const own = await call('page_eval', { js: '({ok:false})' });
  assert.equal(own.isError, false);

  const snap = await call('page_snapshot');
  assert.equal(snap.isError, false);
  assert.equal(snap.content[1].type, 'image');
  assert.equal(snap.content[1].mimeType, 'image/png');
  const png = Buffer.from(snap.content[1].data, 'base64');
  assert.deepEqual([...png.subarray(0, 4)], [0x89, 0x50, 0x4e, 0x47]);
  await client.close();
});
