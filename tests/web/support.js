// Drives the browser build in Debian's chromium the way a player does: touches on the page, reloads,
// closing the browser, a second browser profile. The game's own log (the page's console) says which
// screen is showing.
'use strict';
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const { spawn } = require('node:child_process');
const puppeteer = require('puppeteer-core');

const root = path.resolve(__dirname, '..', '..');
const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

function chromiumPath() {
  for (const p of [process.env.TESSALY_CHROMIUM, '/usr/bin/chromium', '/usr/lib/chromium/chromium']) {
    if (p && fs.existsSync(p)) return p;
  }
  return null;
}

// tessaly-server serving the page and the level service on one loopback origin, with a database of
// its own. TESSALY_WEB_URL names an origin already serving both instead.
async function startService(workDir) {
  if (process.env.TESSALY_WEB_URL) return { url: process.env.TESSALY_WEB_URL.replace(/\/$/, ''), stop() {} };
  const server = process.env.TESSALY_SERVER || path.join(root, 'build/release/server/tessaly-server');
  const pageDir = process.env.TESSALY_WEB_PAGE || path.join(root, 'build/web/page');
  const portFile = path.join(workDir, 'port');
  const child = spawn(server, ['--port', '0', '--port-file', portFile, '--db', path.join(workDir, 'levels.db'),
    '--web', pageDir], { stdio: ['ignore', 'ignore', 'pipe'] });
  let stderr = '';
  child.stderr.on('data', (d) => { stderr += d; });
  const end = Date.now() + 15000;
  while (Date.now() < end) {
    if (child.exitCode !== null) throw new Error('tessaly-server stopped: ' + stderr);
    const text = fs.existsSync(portFile) ? fs.readFileSync(portFile, 'utf8').trim() : '';
    if (/^\d+$/.test(text)) return { url: 'http://127.0.0.1:' + text, stop() { child.kill('SIGTERM'); } };
    await sleep(50);
  }
  child.kill('SIGKILL');
  throw new Error('tessaly-server did not start: ' + stderr);
}

// One browser with a profile folder of its own (a phone, as far as the page can tell).
class Phone {
  static async open(profileDir, width, height) {
    const args = ['--enable-unsafe-swiftshader', `--window-size=${width},${height}`,
      '--autoplay-policy=no-user-gesture-required'];
    // Chromium refuses to run as root inside its own sandbox.
    if (process.getuid && process.getuid() === 0) args.push('--no-sandbox');
    const executablePath = chromiumPath();
    if (!executablePath) throw new Error('no chromium (Debian package chromium; scripts/install-web-deps.sh)');
    const browser = await puppeteer.launch({ executablePath, headless: true, userDataDir: profileDir, args });
    const phone = new Phone(browser, profileDir);
    phone.page = await browser.newPage();
    await phone.setSize(width, height);
    phone.page.on('console', (m) => phone.log.push(m.text()));
    phone.page.on('pageerror', (e) => phone.log.push('[pageerror] ' + e.message));
    return phone;
  }

  constructor(browser, profileDir) {
    this.browser = browser;
    this.profileDir = profileDir;
    this.log = [];
    this.mark = 0;
  }

  async setSize(width, height) {
    this.width = width;
    this.height = height;
    await this.page.setViewport({ width, height, hasTouch: true, isMobile: true, deviceScaleFactor: 1 });
  }

  // Loads the page; the log is read from here on.
  async go(url) {
    this.mark = this.loaded = this.log.length;
    await this.page.goto(url, { waitUntil: 'load' });
  }

  async reload() {
    this.mark = this.loaded = this.log.length;
    await this.page.reload({ waitUntil: 'load' });
  }

  // Waits until the page has opened its sound, which stalls a frame or two about a second in: a
  // timed script of touches should not run across that.
  async settled(ms = 15000) {
    const end = Date.now() + ms;
    while (Date.now() < end) {
      if (this.log.slice(this.loaded).some((l) => /\] Audio: /.test(l))) return true;
      await sleep(30);
    }
    return false;
  }

  // The first log line since the last mark that matches, waiting for it; null when none came.
  async waitFor(pattern, ms = 15000) {
    const end = Date.now() + ms;
    for (;;) {
      for (let i = this.mark; i < this.log.length; i++) {
        if (pattern.test(this.log[i])) {
          this.mark = i + 1;
          return this.log[i];
        }
      }
      if (Date.now() > end) return null;
      await sleep(30);
    }
  }

  // The game's last log lines, for a failure message.
  tail(n = 15) {
    return '\n  ' + this.log.slice(-n).map((l) => l.slice(0, 200)).join('\n  ');
  }

  // The screens the game logged since the last mark, in order.
  screensSince(from) {
    return this.log.slice(from).map((l) => /Logged screen: (\S+)/.exec(l)).filter(Boolean).map((m) => m[1]);
  }

  async tap(x, y) {
    await this.page.touchscreen.tap(x, y);
  }

  // A script of timed touches in the game's own format ("0.50 down 0 270 480", "text \"Grace\""),
  // times in seconds from `origin` (a Date.now() time, default now); a hook may run just before a
  // given line. With `byFrames`, a line also waits until the game has drawn 60 frames a second of
  // script time since the start: a page that runs slowly or stalls (a busy machine, a first compile)
  // gets its touches when the game has caught up with them, as a player waits for what they see,
  // instead of into an animation that has not happened yet.
  async play(script, hooks = {}, origin = Date.now(), { byFrames = false } = {}) {
    const lines = script.split('\n').map((l) => l.replace(/#.*/, '').trim()).filter(Boolean);
    const t0 = origin;
    const frames = () => this.eval(() => (Module.tessalyFrames ? Module.tessalyFrames.count : 0));
    const f0 = byFrames ? await frames() : 0;
    for (let i = 0; i < lines.length; i++) {
      const m = /^(\S+)\s+(\S+)\s*(.*)$/.exec(lines[i]);
      const at = parseFloat(m[1]);
      const wait = t0 + at * 1000 - Date.now();
      if (wait > 0) await sleep(wait);
      if (byFrames) {
        const until = Date.now() + 60000;
        while ((await frames()) < f0 + Math.round(at * 60)) {
          if (Date.now() > until) throw new Error('the game stopped drawing frames at script line ' + lines[i]);
          await sleep(10);
        }
      }
      if (hooks[i]) await hooks[i]();
      const [kind, rest] = [m[2], m[3]];
      const [, x, y] = rest.split(/\s+/).map(Number);
      if (kind === 'down') await this.page.touchscreen.touchStart(x, y);
      else if (kind === 'move') await this.page.touchscreen.touchMove(x, y);
      else if (kind === 'up') await this.page.touchscreen.touchEnd();
      else if (kind === 'text') await this.page.keyboard.type(JSON.parse(rest));
      else throw new Error('unknown script line: ' + lines[i]);
    }
  }

  async shot(file) {
    fs.mkdirSync(path.dirname(file), { recursive: true });
    await this.page.screenshot({ path: file });
    return file;
  }

  async eval(fn, ...args) {
    return this.page.evaluate(fn, ...args);
  }

  // Waits until every committed write of the store has been copied to the browser's storage.
  async waitForStoreFlushed(ms = 10000) {
    const end = Date.now() + ms;
    while (Date.now() < end) {
      const s = await this.eval(() => Module.tessalyStore && { w: Module.tessalyStore.writes, f: Module.tessalyStore.flushed, busy: Module.tessalyStore.flushing });
      if (s && s.w > 0 && s.f === s.w && !s.busy) return s;
      await sleep(50);
    }
    return null;
  }

  async close() {
    await this.browser.close();
  }

  // Closes the browser the way a phone kills it: no unload, no goodbye.
  kill() {
    const p = this.browser.process();
    if (p) p.kill('SIGKILL');
  }
}

function tempDir(name) {
  return fs.mkdtempSync(path.join(os.tmpdir(), name + '-'));
}

module.exports = { Phone, startService, chromiumPath, tempDir, sleep, root };

// The pixels of a PNG screenshot (8-bit RGB or RGBA, not interlaced, as chromium writes them).
function decodePng(buffer) {
  const zlib = require('node:zlib');
  let pos = 8;
  let width = 0;
  let height = 0;
  let channels = 0;
  const data = [];
  while (pos < buffer.length) {
    const length = buffer.readUInt32BE(pos);
    const type = buffer.toString('latin1', pos + 4, pos + 8);
    const body = buffer.subarray(pos + 8, pos + 8 + length);
    if (type === 'IHDR') {
      width = body.readUInt32BE(0);
      height = body.readUInt32BE(4);
      if (body[8] !== 8 || body[12] !== 0) throw new Error('unexpected PNG form');
      channels = { 2: 3, 6: 4 }[body[9]];
      if (!channels) throw new Error('unexpected PNG colour type ' + body[9]);
    } else if (type === 'IDAT') {
      data.push(body);
    }
    pos += 12 + length;
  }
  const raw = zlib.inflateSync(Buffer.concat(data));
  const stride = width * channels;
  const pixels = Buffer.alloc(width * height * 3);
  const prev = Buffer.alloc(stride);
  const line = Buffer.alloc(stride);
  for (let y = 0; y < height; y++) {
    const filter = raw[y * (stride + 1)];
    const src = raw.subarray(y * (stride + 1) + 1, (y + 1) * (stride + 1));
    for (let i = 0; i < stride; i++) {
      const a = i >= channels ? line[i - channels] : 0;
      const b = prev[i];
      const c = i >= channels ? prev[i - channels] : 0;
      let v = src[i];
      if (filter === 1) v += a;
      else if (filter === 2) v += b;
      else if (filter === 3) v += (a + b) >> 1;
      else if (filter === 4) {
        const p = a + b - c;
        const pa = Math.abs(p - a);
        const pb = Math.abs(p - b);
        const pc = Math.abs(p - c);
        v += pa <= pb && pa <= pc ? a : pb <= pc ? b : c;
      }
      line[i] = v & 255;
    }
    for (let x = 0; x < width; x++) line.copy(pixels, (y * width + x) * 3, x * channels, x * channels + 3);
    line.copy(prev);
  }
  return { width, height, pixels };
}

// Where the lowest text in the game's accent colour (#0288D1) is on the screen, inside `area`
// ([x0, y0, x1, y1]): a dialog's last button (the leftmost of a row), found the way a player finds
// it, by looking.
async function findAccentButton(phone, area) {
  const { width, pixels } = decodePng(await phone.page.screenshot({ type: 'png' }));
  const [x0, y0, x1, y1] = area;
  let lowest = -1;
  const hits = [];
  for (let y = y0; y < y1; y++) {
    for (let x = x0; x < x1; x++) {
      const i = (y * width + x) * 3;
      if (Math.abs(pixels[i] - 2) < 40 && Math.abs(pixels[i + 1] - 136) < 40 && Math.abs(pixels[i + 2] - 209) < 40) {
        hits.push([x, y]);
        lowest = Math.max(lowest, y);
      }
    }
  }
  const row = hits.filter(([, y]) => y > lowest - 24).sort((a, b) => a[0] - b[0]);
  if (row.length === 0) return null;
  // Of buttons side by side, the first: a dialog's dismissive choice comes before its affirmative.
  let end = 1;
  while (end < row.length && row[end][0] - row[end - 1][0] <= 16) end++;
  const first = row.slice(0, end);
  const xs = first.map(([x]) => x);
  const ys = first.map(([, y]) => y);
  return [Math.round((Math.min(...xs) + Math.max(...xs)) / 2), Math.round((Math.min(...ys) + Math.max(...ys)) / 2)];
}

module.exports.decodePng = decodePng;
module.exports.findAccentButton = findAccentButton;
