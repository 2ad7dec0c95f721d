// The phone: runs inside the phone's network namespace, where names resolve through the
// access point's DNS server, and drives Debian's Chromium through one flow of the portal.
//   node portal.mjs <flow> <flow folder>
// The flow folder holds world.json (the networks in range), the simulated device's state
// and the service's log; screenshots and phone.log are written there.
import fs from 'node:fs';
import net from 'node:net';
import { chromium } from 'playwright-core';

const [flow, dir] = process.argv.slice(2);
const world = JSON.parse(fs.readFileSync(`${dir}/world.json`, 'utf8'));
const logFile = fs.openSync(`${dir}/phone.log`, 'w');
const log = (...parts) =>
  fs.writeSync(logFile, `${new Date().toISOString().slice(11, 23)} ${parts.join(' ')}\n`);
const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

class Failure extends Error {}
function expect(condition, what) {
  if (!condition) throw new Failure(what);
  log('ok', what);
}

const PROBES = [
  'http://connectivitycheck.gstatic.com/generate_204',
  'http://captive.apple.com/hotspot-detect.html',
  'http://www.msftconnecttest.com/connecttest.txt',
  'http://detectportal.firefox.com/canonical.html',
];
const WRONG = 'falsches-passwort';
const PATIENCE = 90_000;

async function waitUntil(what, test, timeoutMs = PATIENCE) {
  const until = Date.now() + timeoutMs;
  while (Date.now() < until) {
    if (await test()) return;
    await sleep(200);
  }
  throw new Failure(`timed out waiting for ${what}`);
}
const serviceLog = () => fs.readFileSync(`${dir}/service.log`, 'utf8');

// ---- raw HTTP, for what a browser will not send ------------------------------------------

function rawExchange(bytes, { host = '192.168.4.1', timeoutMs = 30_000 } = {}) {
  return new Promise((resolve) => {
    const socket = net.connect(80, host);
    let answer = '';
    socket.setEncoding('latin1');
    socket.on('connect', () => socket.write(bytes, 'latin1'));
    socket.on('data', (chunk) => (answer += chunk));
    socket.on('error', () => {});
    socket.on('close', () => resolve(answer));
    socket.setTimeout(timeoutMs, () => socket.destroy());
  });
}

function residentKiB(pid) {
  const status = fs.readFileSync(`/proc/${pid}/status`, 'utf8');
  return Number(/VmRSS:\s+(\d+)/.exec(status)[1]);
}

// Streams `total` bytes after `head` as fast as the service takes them, stopping like an
// HTTP client does once an answer has come; resolves with the answer and how much went out.
function flood(head, chunkFor, total) {
  return new Promise((resolve) => {
    const socket = net.connect(80, '192.168.4.1');
    let answer = '';
    let sent = 0;
    let closed = false;
    socket.setEncoding('latin1');
    socket.on('data', (chunk) => {
      answer += chunk;
      if (answer.includes('\r\n\r\n')) closed = true;
    });
    socket.on('error', () => {});
    socket.on('close', () => {
      closed = true;
      resolve({ answer, sent });
    });
    socket.on('connect', () => {
      socket.write(head, 'latin1');
      const pump = () => {
        while (!closed && sent < total) {
          const chunk = chunkFor(sent);
          sent += chunk.length;
          if (!socket.write(chunk)) return socket.once('drain', pump);
        }
        socket.end();
      };
      pump();
    });
    socket.setTimeout(60_000, () => socket.destroy());
  });
}

async function hostileRequests() {
  // Static paths that try to leave the template tree.
  for (const path of [
    '/static/../../../../etc/passwd',
    '/static/%2e%2e/%2e%2e/%2e%2e/etc/passwd',
    '/static/..%2f..%2f..%2f..%2fetc%2fpasswd',
    '/static//etc/passwd',
    '/static/%2fetc%2fpasswd',
    '/static/templates/../../../../etc/passwd',
  ]) {
    const answer = await rawExchange(`GET ${path} HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n`);
    expect(/^HTTP\/1\.1 (301|302|400|404) /.test(answer) && !answer.includes('root:'),
           `${path} stays inside the tree (${answer.split('\r\n')[0]})`);
  }

  const pid = Number(fs.readFileSync(`${dir}/service.pid`, 'utf8'));
  const before = residentKiB(pid);
  let peak = before;
  const sampler = setInterval(() => (peak = Math.max(peak, residentKiB(pid))), 20);
  const gib = 1 << 30;
  const block = Buffer.alloc(64 * 1024, 'a');
  const big = await flood('POST /connect HTTP/1.1\r\nHost: x\r\nContent-Length: 1073741824\r\n\r\n',
                          () => block, gib);
  const chunk = Buffer.from(`10000\r\n${'a'.repeat(0x10000)}\r\n`);
  const chunked = await flood('POST /api/connect HTTP/1.1\r\nHost: x\r\nTransfer-Encoding: chunked\r\n\r\n',
                              () => chunk, gib);
  clearInterval(sampler);
  log(`resident memory: ${before} KiB before, ${peak} KiB at the peak; ` +
      `service took ${big.sent} and ${chunked.sent} bytes`);
  expect(big.answer.startsWith('HTTP/1.1 413 '), '1 GiB body refused with 413');
  expect(chunked.answer.startsWith('HTTP/1.1 411 '), 'chunked body refused with 411');
  expect(big.sent < 64 << 20 && chunked.sent < 64 << 20, 'the service stopped taking the bodies');
  expect(peak - before < 4096, `resident memory stayed put (+${peak - before} KiB)`);
}

// 200 connections that send nothing and 50 that send a header byte a second: a phone still
// gets its page while every one of them is still open and unfinished.
async function crowdedPortal(page) {
  const sockets = [];
  const open = () => new Promise((resolve) => {
    const socket = net.connect(80, '192.168.4.1', () => resolve(socket));
    socket.on('error', () => {});
    sockets.push(socket);
  });
  for (let i = 0; i < 200; i++) await open();
  const slow = [];
  for (let i = 0; i < 50; i++) slow.push(await open());
  const header = 'GET / HTTP/1.1\r\nHost: slow\r\nX-Padding: ' + 'x'.repeat(100) + '\r\n\r\n';
  let position = 0;
  const dripping = setInterval(() => {
    for (const socket of slow) socket.write(header[position]);
    position++;
  }, 1000);
  try {
    await sleep(2000);
    const started = Date.now();
    await page.goto('http://192.168.4.1/', { timeout: 30_000 });
    const took = Date.now() - started;
    log(`setup page with 250 crowding connections open: ${took} ms`);
    expect(await page.locator('#ssid').count() === 1, 'the setup page arrived among the crowd');
    expect(position < header.length, 'the slow senders were still mid-request');
    expect(sockets.every((socket) => !socket.destroyed), 'the crowding connections were still open');
  } finally {
    clearInterval(dripping);
    for (const socket of sockets) socket.destroy();
  }
}

// ---- the browser --------------------------------------------------------------------------

async function probesLeadToTheSetupPage(page) {
  for (const url of PROBES) {
    const answer = await fetch(url, { redirect: 'manual' });
    const location = answer.headers.get('location');
    expect(answer.status === 302 && new URL(location, url).pathname === '/',
           `${url} answers ${answer.status} to ${location}`);
    await page.goto(url);
    expect(new URL(page.url()).pathname === '/' && await page.locator('#ssid').count() === 1,
           `${url} ends on the setup page`);
  }
  await page.screenshot({ path: `${dir}/setup-page.png`, fullPage: true });
}

async function networksShowAsText(page) {
  const options = await page.$$eval('#ssid option', (all) =>
    all.map((option) => ({ value: option.value, text: option.textContent })));
  for (const network of world.networks) {
    const option = options.find((candidate) => candidate.value === network.ssid);
    expect(option && option.text.startsWith(`${network.ssid} (`),
           `network ${JSON.stringify(network.ssid)} is offered as text`);
  }
  const injected = await page.evaluate(() =>
    document.querySelectorAll('img, iframe, [onerror], [onfocus], [autofocus], a[href^="javascript"]').length +
    document.scripts.length - 1);
  expect(injected === 0, 'no element or script came from a network name');
}

async function passwordShowAndHide(page) {
  await page.click('#toggle-password');
  expect(await page.getAttribute('#password', 'type') === 'text' &&
         (await page.textContent('#toggle-password')).trim() === 'Verbergen', 'password shown');
  await page.click('#toggle-password');
  expect(await page.getAttribute('#password', 'type') === 'password' &&
         (await page.textContent('#toggle-password')).trim() === 'Anzeigen', 'password hidden');
}

async function rescan(page) {
  await page.click('#rescan');
  await page.waitForURL('**/scan', { timeout: 60_000 });
  const message = (await page.textContent('.message')).trim();
  expect(message === `${world.networks.length} Netzwerke gefunden`, `rescan says "${message}"`);
}

// Submits the form and waits for a new error box (boxes already there are marked as seen;
// one template replaces its box, the other adds one); returns its text.
async function submitExpectingError(page, ssid, passphrase) {
  await page.$$eval('.message', (boxes) => boxes.forEach((box) => box.setAttribute('data-seen', '')));
  await page.selectOption('#ssid', { value: ssid });
  await page.fill('#password', passphrase);
  await page.click('#connect');
  const box = page.locator('.message.error:not([data-seen])');
  await box.waitFor({ timeout: PATIENCE });
  return (await box.textContent()).trim();
}

async function wrongPassphrase(page) {
  const text = await submitExpectingError(page, 'Home', WRONG);
  expect(text.startsWith('Verbindung fehlgeschlagen: ') && !text.includes('Timeout'),
         `wrong passphrase: "${text}"`);
  expect(await page.isVisible('#wifi-form') && !(await page.isDisabled('#connect')),
         'the form is usable again');
  await page.screenshot({ path: `${dir}/wrong-passphrase.png`, fullPage: true });
}

async function hostileConnects(page) {
  for (const network of world.networks.filter((candidate) => candidate.hostile)) {
    const text = await submitExpectingError(page, network.ssid, WRONG);
    expect(text.startsWith('Verbindung fehlgeschlagen'), `connect to ${JSON.stringify(network.ssid)} failed: "${text}"`);
  }
}

// The right passphrase: the device joins, the access point goes away with the answer still
// on its way, and the page's own 20-second timer is what the phone is left with.
async function rightPassphrase(page) {
  await page.selectOption('#ssid', { value: 'Home' });
  await page.fill('#password', world.networks.find((n) => n.ssid === 'Home').passphrase);
  await page.click('#connect');
  expect(await page.isVisible('#waiting'), 'the page waits for the connection');
  await waitUntil('the device to join Home', () =>
    fs.existsSync(`${dir}/state/connected`) && fs.readFileSync(`${dir}/state/connected`, 'utf8') === 'Home');
  await waitUntil('the service to go on in monitor mode', () => serviceLog().includes('Monitor-Modus aktiv'));
  expect((await page.textContent('#waiting-text')).trim() === 'Verbindung wird hergestellt...',
         'no answer reached the phone after the access point went away');
  await page.clock.runFor(20_000);
  const text = (await page.locator('.message.error').last().textContent()).trim();
  expect(text.startsWith('Verbindung fehlgeschlagen: Timeout nach 20 Sekunden.'), `after 20 s: "${text}"`);
  await page.screenshot({ path: `${dir}/after-connect.png`, fullPage: true });
}

async function chooseOrientation(page, value) {
  await page.click(`.orientation[data-value="${value}"]`);
  expect(await page.getAttribute('.orientation.selected', 'data-value') === String(value),
         `orientation ${value} chosen`);
}

async function ltePath(page) {
  await page.click('.switch .slider');
  expect((await page.textContent('#connection-kind')).trim() === 'LTE Verbindung' &&
         await page.isHidden('#wifi-form') && await page.isVisible('#pin'), 'LTE switch shows the PIN');
  await page.fill('#pin', '123');
  await page.click('#submit-lte');
  const refusal = (await page.locator('.message.error').last().textContent()).trim();
  expect(refusal === 'Bitte geben Sie eine gültige PIN ein (mindestens 4 Zeichen)', `short PIN: "${refusal}"`);
  await page.fill('#pin', world.pin);
  await page.click('#submit-lte');
  expect((await page.textContent('#waiting-text')).trim() === 'Konfiguration wird gespeichert...',
         'the page waits for the configuration to be stored');
  // The service takes the access point down before it runs the setup script, so its answer
  // ("Setup abgeschlossen!" on the page) has no way back to a phone that came through it.
  await waitUntil('the setup script to run', () => serviceLog().includes('Template-Script erfolgreich ausgeführt'));
  await waitUntil('the session to end', () => serviceLog().includes('Monitor-Modus aktiv'));
  expect((await page.textContent('#waiting-text')).trim() === 'Konfiguration wird gespeichert...' &&
         await page.isDisabled('#submit-lte'), 'the phone is left waiting, as a phone really is');
  await page.screenshot({ path: `${dir}/lte-sent.png`, fullPage: true });
}

const FLOWS = {
  async 'default-hostile'(page) {
    await probesLeadToTheSetupPage(page);
    await networksShowAsText(page);
    await passwordShowAndHide(page);
    await hostileRequests();
    await crowdedPortal(page);
    await rescan(page);
    await networksShowAsText(page);
    await hostileConnects(page);
    await wrongPassphrase(page);
    await rightPassphrase(page);
  },
  async 'lumenboard-lte'(page) {
    await probesLeadToTheSetupPage(page);
    await networksShowAsText(page);
    await chooseOrientation(page, 2);
    await ltePath(page);
  },
  async 'lumenboard-wifi'(page) {
    await probesLeadToTheSetupPage(page);
    await passwordShowAndHide(page);
    await chooseOrientation(page, 3);
    await rescan(page);
    await chooseOrientation(page, 3);
    await wrongPassphrase(page);
    await rightPassphrase(page);
  },
};

const browser = await chromium.launch({
  executablePath: '/usr/bin/chromium',
  args: ['--headless', '--no-sandbox', '--disable-gpu', '--disable-quic', '--no-first-run',
         '--disable-background-networking', '--disable-component-update', '--disable-sync'],
});
const context = await browser.newContext({ viewport: { width: 390, height: 844 } });
// The page's timers run on a clock of ours: paused, and moved on only where a flow says.
await context.clock.install({ time: new Date('2026-06-01T10:00:00Z') });
await context.clock.pauseAt(new Date('2026-06-01T10:00:01Z'));
const page = await context.newPage();
const dialogs = [];
page.on('dialog', (dialog) => {
  dialogs.push(dialog.message());
  dialog.dismiss().catch(() => {});
});
page.on('console', (message) => log('console:', message.text()));
page.on('pageerror', (error) => log('page error:', error.message));
page.on('request', (request) => log('request:', request.method(), request.url()));
page.on('requestfinished', async (request) =>
  log('answered:', request.method(), request.url(), (await request.response())?.status()));
page.on('requestfailed', (request) =>
  log('failed:', request.method(), request.url(), request.failure()?.errorText));
let status = 0;
try {
  await FLOWS[flow](page);
  expect(dialogs.length === 0, `no dialog opened (${dialogs.join(', ')})`);
  log('PASS', flow);
} catch (error) {
  log('FAIL', error instanceof Failure ? error.message : error.stack);
  await page.screenshot({ path: `${dir}/failure.png`, fullPage: true }).catch(() => {});
  status = 1;
}
await browser.close();
process.exit(status);
