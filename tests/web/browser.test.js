// The browser build as a player meets it, in Debian's chromium with touch emulation: a phone held
// upright (540×960) and sideways (960×540), its progress across a reload and a killed browser, a
// creation published from one phone and found by another, and the figures the page is held to.
'use strict';
const test = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const path = require('node:path');
const { Phone, startService, tempDir, sleep, root, findAccentButton } = require('./support');

const shots = process.env.TESSALY_WEB_SHOTS || path.join(root, 'build/web/shots');
const figures = {};

// Places on a 540×960 screen, as the game lays them out for a phone of 160 dpi.
const P = { start: [464, 546], next: [494, 932], drawer: [44, 44], home: [110, 44], create: [199, 880],
  publicTab: [175, 122], newTab: [175, 184], firstItem: [63, 260], play: [121, 629],
  editInSandbox: [163, 576], sandboxIntroOk: [463, 546], camera: [496, 44], share: [270, 651],
  restart: [500, 920] };

// The same on a 960×540 screen.
const L = { start: [772, 345] };

// Building a creation in the sandbox and publishing it as a level, as a player does it with one
// finger: dismiss the introduction, place a black hole and a planet from the presets, select and
// back out, finish, choose "Level", pass its test run by launching a planet into orbit, then name
// it, sign it and publish. Each tap is a touch of 50 ms; times in seconds from entering the sandbox.
const SANDBOX_TAPS = [[0.8, 463, 546], [1.5, 270, 915], [2.2, 145, 459], [2.9, 270, 430], [3.6, 270, 915],
  [4.3, 130, 300], [5.0, 130, 250], [5.6, 270, 430], [6.3, 410, 920], [7.0, 493, 915], [7.7, 180, 485],
  [8.4, 170, 511], [9.1, 467, 546], [20.5, 483, 932], [21.2, 270, 382], [22.2, 270, 568], [23.2, 466, 663]];
const SANDBOX_OTHER = ['9.8 down 0 405 430', '9.9 move 0 405 455', '10.0 move 0 405 480', '10.1 move 0 405 505',
  '10.2 move 0 405 524', '10.4 up 0', '21.6 text "Moon slingshot"', '22.6 text "Grace"'];
function sandboxScript() {
  const lines = SANDBOX_OTHER.map((l) => [parseFloat(l), l]);
  for (const [t, x, y] of SANDBOX_TAPS) {
    lines.push([t, `${t} down 0 ${x} ${y}`], [t + 0.05, `${(t + 0.05).toFixed(2)} up 0`]);
  }
  return lines.sort((a, b) => a[0] - b[0]).map((l) => l[1]).join('\n');
}

function solution(n) {
  return fs.readFileSync(path.join(root, 'assets/Text/Solutions', `level-${String(n).padStart(2, '0')}.txt`), 'utf8');
}

// The line index of the first "up" in a script: the moment to look at the aim.
function firstUp(script) {
  return script.split('\n').map((l) => l.replace(/#.*/, '').trim()).filter(Boolean).findIndex((l) => / up /.test(l + ' '));
}

test.describe('Tessaly in the browser', () => {
  let service;
  let work;
  test.before(async () => {
    work = tempDir('tessaly-web');
    service = await startService(work);
  });
  test.after(() => {
    if (service) service.stop();
    // The phones' profiles and the service's data come to some 80 MB a run.
    if (work && !process.env.TESSALY_WEB_KEEP) {
      try { fs.rmSync(work, { recursive: true, force: true, maxRetries: 5 }); } catch (e) { console.log('left ' + work + ': ' + e.message); }
    }
    fs.mkdirSync(shots, { recursive: true });
    fs.writeFileSync(path.join(shots, 'figures.json'), JSON.stringify(figures, null, 2));
    console.log('figures ' + JSON.stringify(figures));
  });

  test('a new player sees Home, then level 1\'s intro; its stored solution wins it; the progress survives a reload and a killed browser', async () => {
    const profile = path.join(work, 'phone-a');
    let phone = await Phone.open(profile, 540, 960);
    try {
      await phone.go(service.url + '/');
      assert.ok(await phone.waitFor(/Logged screen: Home/), 'Home was not shown');
      assert.ok(await phone.waitFor(/Logged screen: LevelIntro/), 'level 1\'s intro did not follow');
      await sleep(700);
      await phone.shot(path.join(shots, 'p-intro.png'));
      figures.firstFrameMs = await phone.eval(() => performance.getEntriesByName('tessaly-first-frame')[0].startTime);
      // What the first visit moved over the network, headers included, as the page's own timings
      // count it: the start page and everything it loaded.
      figures.firstVisit = await phone.eval(() => {
        const entries = [...performance.getEntriesByType('navigation'), ...performance.getEntriesByType('resource')];
        return { files: entries.length, transferBytes: entries.reduce((n, e) => n + e.transferSize, 0),
          bodyBytes: entries.reduce((n, e) => n + e.encodedBodySize, 0), unpackedBytes: entries.reduce((n, e) => n + e.decodedBodySize, 0) };
      });
      assert.ok(figures.firstVisit.transferBytes > 0, 'the page reported no transfer');

      assert.ok(await phone.settled(), 'the page did not open its sound');
      await phone.tap(...P.start);
      assert.ok(await phone.waitFor(/Logged screen: Level_Default_0/), 'START did not begin level 1');
      const script = solution(1);
      const framesBefore = await phone.eval(() => Module.tessalyFrames.count);
      await phone.play(script, { [firstUp(script)]: () => phone.shot(path.join(shots, 'p-aiming.png')) });
      const browserFrames = await animationFrames(phone, 3000);
      assert.ok(await phone.waitFor(/Logged screen: LevelComplete/, 20000), 'the stored solution did not win level 1');
      figures.level = { ...(await frameFigures(phone, framesBefore)), ...browserFrames };
      await sleep(600);
      await phone.shot(path.join(shots, 'p-complete.png'));

      await phone.tap(...P.next);
      assert.ok(await phone.waitFor(/Logged screen: LevelEnd/), 'NEXT did not end the level');
      assert.ok(await phone.waitForStoreFlushed(), 'the progress was not copied to the browser\'s storage');
      await sleep(600);
      await phone.shot(path.join(shots, 'p-level-end.png'));

      // A player who finished a level starts at Home, and Home knows the level is done.
      await phone.reload();
      const home = await phone.waitFor(/home\.enter/, 30000);
      assert.match(home || '', /max_level_unlocked=1/, 'the reload lost the progress' + phone.tail());
      const from = phone.mark;
      await sleep(1500);
      assert.deepEqual(phone.screensSince(from - 1).slice(0, 2), ['Home'], 'after the reload the game did not stay at Home');
      await phone.shot(path.join(shots, 'p-home.png'));

      // The answered write also survives the browser being killed, with no unload.
      phone.kill();
      phone = await Phone.open(profile, 540, 960);
      await phone.go(service.url + '/');
      const again = await phone.waitFor(/home\.enter/, 30000);
      assert.match(again || '', /max_level_unlocked=1/, 'the killed browser lost the progress' + phone.tail());

      // The browser's back button is the game's back key: at Home it ends the game, and the page
      // goes back to where the player came from.
      assert.ok(await phone.settled());
      await phone.eval(() => history.back());
      assert.ok(await phone.waitFor(/Quitting game\./), 'the back button did not reach the game');
      const end = Date.now() + 5000;
      while (Date.now() < end && phone.page.url() !== 'about:blank') await sleep(50);
      assert.equal(phone.page.url(), 'about:blank', 'the game did not leave the page');
    } finally {
      await phone.close().catch(() => {});
    }
  });

  // Every built-in level in order, each won from the solver's stored solution with the player's
  // touches, through the end dialog's NEXT LEVEL: a long run, so only when TESSALY_WEB_LEVELS says
  // how many levels to play.
  const levelCount = parseInt(process.env.TESSALY_WEB_LEVELS || '0', 10);
  test('the stored solutions win the built-in levels one after another', { skip: levelCount > 0 ? false : 'set TESSALY_WEB_LEVELS=N to play levels 1..N' }, async () => {
    const phone = await Phone.open(path.join(work, 'phone-levels'), 540, 960);
    const results = [];
    try {
      await phone.go(service.url + '/');
      assert.ok(await phone.waitFor(/Logged screen: LevelIntro/));
      assert.ok(await phone.settled());
      for (let n = 1; n <= levelCount; n++) {
        await sleep(700);
        // The intro's card is placed clear of the level's bodies, as low as the bottom of the screen.
        const start = await findAccentButton(phone, [270, 200, 540, 960]);
        if (!start) await phone.shot(path.join(shots, `levels-${n}-no-start.png`));
        assert.ok(start, `no START on level ${n}'s intro`);
        await phone.tap(...start);
        assert.ok(await phone.waitFor(new RegExp(`Logged screen: Level_Default_${n - 1}\\b`)), `level ${n} did not begin`);
        // Moons moved while the intro was read: the HUD's restart puts them back and starts the level
        // again in the frame its lift reaches the game, the frame the solver's times count from. The
        // browser's frames come when they come, so a replay may miss: the player tries again (at most
        // three times, so that the run goes on to the levels after it), and a miss is still a failure.
        await sleep(300);
        const script = solution(n);
        const completeAt = parseFloat((/complete at ([\d.]+) s/.exec(script) || [0, 20])[1]);
        let won = null;
        let tries = 0;
        while (!won && tries < 3) {
          tries++;
          await phone.tap(...P.restart);
          // The restart and each touch reach the game at the next frame, so both come late by up to a
          // frame; the solver's session meets a touch at t in the frame t falls in, up to a frame before
          // t. The touches go half a frame early to meet it in the middle.
          await phone.play(script, {}, Date.now() - 8);
          // The log is read from where it was before the tap: the restart, then the win.
          assert.ok(await phone.waitFor(/level\.restart/, 1000), `the restart of level ${n} was not pressed`);
          won = await phone.waitFor(/Logged screen: LevelComplete/, (completeAt + 8) * 1000);
          if (!won) await phone.shot(path.join(shots, `levels-${n}-not-won-${tries}.png`));
        }
        results.push({ level: n, won: !!won, tries });
        if (!won) break;
        await sleep(500);
        await phone.tap(...P.next);
        assert.ok(await phone.waitFor(/Logged screen: LevelEnd/), `NEXT did not end level ${n}`);
        if (n === levelCount) break;
        await sleep(2500);
        const next = await findAccentButton(phone, [30, 600, 510, 900]);
        assert.ok(next, `no NEXT LEVEL after level ${n}`);
        await phone.tap(...next);
        // Now and then a dialog comes first (the rating prompt): its last button answers it.
        let intro = await phone.waitFor(/Logged screen: LevelIntro/, 6000);
        for (let tries = 0; !intro && tries < 3; tries++) {
          await phone.shot(path.join(shots, `levels-${n}-dialog-${tries}.png`));
          const answer = await findAccentButton(phone, [30, 150, 510, 850]);
          if (answer) await phone.tap(...answer);
          intro = await phone.waitFor(/Logged screen: LevelIntro/, 6000);
        }
        assert.ok(intro, `no intro after level ${n}`);
      }
    } finally {
      figures.levels = results;
      await phone.close().catch(() => {});
    }
    const missed = results.filter((r) => !r.won || r.tries > 1);
    assert.deepEqual(missed, [], 'levels not won by the first replay: ' + JSON.stringify(missed));
  });

  test('once visited, the game installs and plays offline; the community waits for the network', async () => {
    const phone = await Phone.open(path.join(work, 'phone-offline'), 540, 960);
    try {
      await phone.go(service.url + '/');
      assert.ok(await phone.waitFor(/Logged screen: LevelIntro/));
      const cached = await phone.eval(async () => {
        await navigator.serviceWorker.ready;
        const end = Date.now() + 15000;
        while (Date.now() < end) {
          const keys = await caches.keys();
          if (keys.length > 0) {
            const files = await (await caches.open(keys[0])).keys();
            if (files.length >= 7) return files.map((r) => new URL(r.url).pathname);
          }
          await new Promise((r) => setTimeout(r, 100));
        }
        return [];
      });
      assert.ok(cached.some((f) => f.endsWith('.wasm')) && cached.some((f) => f.endsWith('.data')), 'the game was not cached: ' + cached);
      const manifest = await phone.eval(async () => (await fetch(document.querySelector('link[rel=manifest]').href)).json());
      assert.equal(manifest.display, 'fullscreen');
      assert.ok(manifest.icons.some((i) => i.sizes === '512x512'));

      await phone.page.setOfflineMode(true);
      await phone.reload();
      assert.ok(await phone.waitFor(/Logged screen: LevelIntro/), 'offline, the game did not start' + phone.tail());
      assert.ok(await phone.settled());
      await phone.tap(...P.start);
      assert.ok(await phone.waitFor(/Logged screen: Level_Default_0/), 'offline, level 1 did not begin');
      await phone.play(solution(1));
      assert.ok(await phone.waitFor(/Logged screen: LevelComplete/, 20000), 'offline, level 1 was not won');
      assert.ok(phone.log.slice(phone.loaded).some((l) => /HTTP GET .*\/prod\/levels\/(recent|popular) failed/.test(l)),
        'offline, the lists did not report the missing network' + phone.tail());
      await phone.shot(path.join(shots, 'p-offline-complete.png'));
    } finally {
      await phone.close().catch(() => {});
    }
  });

  test('held sideways the game fills the screen, and the canvas follows turning and the pixel density', async () => {
    const phone = await Phone.open(path.join(work, 'phone-c'), 960, 540);
    try {
      await phone.go(service.url + '/');
      assert.ok(await phone.waitFor(/Logged screen: LevelIntro/), 'level 1\'s intro was not shown sideways');
      assert.deepEqual(await canvasBecomes(phone, 960, 540), { width: 960, height: 540, cssWidth: 960, cssHeight: 540 });
      assert.ok(await phone.settled());
      await sleep(300);
      await phone.shot(path.join(shots, 'l-intro.png'));
      await phone.tap(...L.start);
      assert.ok(await phone.waitFor(/Logged screen: Level_Default_0/), 'START did not begin level 1 sideways');
      await phone.play('0.1 down 0 300 400\n0.3 move 0 330 420\n0.5 move 0 360 440');
      await sleep(300);
      await phone.shot(path.join(shots, 'l-aiming.png'));
      await phone.page.touchscreen.touchEnd();
      // In a level the back key opens the drawer.
      await phone.eval(() => history.back());
      await sleep(900);
      await phone.shot(path.join(shots, 'l-back-drawer.png'));
      await phone.eval(() => history.back());
      await sleep(700);

      await phone.setSize(540, 960);
      assert.deepEqual(await canvasBecomes(phone, 540, 960), { width: 540, height: 960, cssWidth: 540, cssHeight: 960 });
      await sleep(500);
      await phone.shot(path.join(shots, 'l-turned-upright.png'));
      // A screen of twice the density: twice the pixels on the same page.
      await phone.page.setViewport({ width: 480, height: 800, hasTouch: true, isMobile: true, deviceScaleFactor: 2 });
      assert.deepEqual(await canvasBecomes(phone, 960, 1600), { width: 960, height: 1600, cssWidth: 480, cssHeight: 800 });
      await sleep(500);
      await phone.shot(path.join(shots, 'p-density-2.png'));
    } finally {
      await phone.close().catch(() => {});
    }
  });

  test('the camera\'s SHARE hands the picture to the browser, a download of screenshot.png without a share sheet', async () => {
    const phone = await Phone.open(path.join(work, 'phone-e'), 540, 960);
    const downloads = path.join(work, 'downloads');
    try {
      const cdp = await phone.browser.target().createCDPSession();
      await cdp.send('Browser.setDownloadBehavior', { behavior: 'allow', downloadPath: downloads });
      await phone.go(service.url + '/');
      assert.ok(await phone.waitFor(/Logged screen: LevelIntro/));
      assert.ok(await phone.settled());
      await phone.tap(...P.start);
      assert.ok(await phone.waitFor(/Logged screen: Level_Default_0/));
      await sleep(500);
      await phone.tap(...P.camera);
      await sleep(1500);
      await phone.shot(path.join(shots, 'p-camera.png'));
      const shared = await phone.eval(() => typeof navigator.share === 'function');
      await phone.tap(...P.share);
      assert.ok(await phone.waitFor(/Shared file screenshot\.png by (download|the share sheet)/), 'SHARE handed nothing to the browser' + phone.tail());
      if (!shared) {
        const file = path.join(downloads, 'screenshot.png');
        const end = Date.now() + 5000;
        while (Date.now() < end && !fs.existsSync(file)) await sleep(50);
        const head = fs.readFileSync(file);
        assert.equal(head.subarray(1, 4).toString(), 'PNG');
        assert.deepEqual([head.readUInt32BE(16), head.readUInt32BE(20)], [540, 960], 'the picture is not of the screen');
      }
    } finally {
      await phone.close().catch(() => {});
    }
  });

  test('figures: a busy universe opened in the sandbox from the list of new creations', async () => {
    await publishSwarm(service.url, 500);
    const phone = await Phone.open(path.join(work, 'phone-d'), 540, 960);
    try {
      await phone.go(service.url + '/');
      assert.ok(await phone.waitFor(/Logged screen: LevelIntro/));
      assert.ok(await phone.settled());
      await phone.tap(...P.start);
      assert.ok(await phone.waitFor(/Logged screen: Level_Default_0/));
      await sleep(500);
      await phone.tap(...P.drawer);
      await sleep(900);
      await phone.tap(...P.publicTab);
      await sleep(700);
      await phone.tap(...P.newTab);
      await sleep(1200);
      await phone.tap(...P.firstItem);
      await sleep(1200);
      await phone.tap(...P.editInSandbox);
      assert.ok(await phone.waitFor(/Logged screen: Sandbox/), 'Edit in sandbox did not open the sandbox' + phone.tail());
      await sleep(1200);
      await phone.tap(...P.sandboxIntroOk);
      // Bodies hold still while they appear; then they pull each other.
      await sleep(3000);
      await phone.shot(path.join(shots, 'p-busy-sandbox.png'));
      const from = await phone.eval(() => Module.tessalyFrames.count);
      const browser = await animationFrames(phone, 4000);
      figures.busySandbox = { bodies: 500, ...(await frameFigures(phone, from)), ...browser };
      assert.ok(figures.busySandbox.frames > 0);
    } finally {
      await phone.close().catch(() => {});
    }
  });

  test('a creation built and published on one phone shows in another phone\'s list of new creations', async () => {
    // A phone of its own, whatever ran before: a new player, who comes to the sandbox from level 1's
    // intro by START, the home button and the create button.
    const a = await Phone.open(path.join(work, 'phone-publisher'), 540, 960);
    let publishedId = null;
    try {
      a.page.on('response', async (r) => {
        if (r.request().method() === 'POST' && new URL(r.url()).pathname === '/prod/levels' && r.status() === 200) {
          publishedId = JSON.parse(await r.text()).id;
        }
      });
      await a.go(service.url + '/');
      assert.ok(await a.waitFor(/Logged screen: LevelIntro/), 'phone A, a new player, did not start in level 1');
      assert.ok(await a.settled(), 'the page did not open its sound');
      await sleep(800);
      await a.tap(...P.start);
      assert.ok(await a.waitFor(/Logged screen: Level_Default_0/), 'START did not start level 1');
      await sleep(500);
      await a.tap(...P.home);
      assert.ok(await a.waitFor(/Logged screen: Home/), 'the home button did not lead home');
      await sleep(500);
      await a.tap(...P.create);
      assert.ok(await a.waitFor(/Logged screen: Sandbox/), 'the create button did not open the sandbox');
      const script = sandboxScript();
      const lines = script.split('\n');
      await a.play(script, {
        [lines.indexOf('5.6 down 0 270 430')]: () => a.shot(path.join(shots, 'p-sandbox.png')),
        [lines.indexOf('10.4 up 0')]: () => a.shot(path.join(shots, 'p-sandbox-aiming.png')),
        [lines.indexOf('23.2 down 0 466 663')]: () => a.shot(path.join(shots, 'p-sandbox-publish.png')),
      }, Date.now(), { byFrames: true });
      const published = await a.waitFor(/level\.upload\.success/, 15000);
      await sleep(1500);
      await a.shot(path.join(shots, 'p-published.png'));
      assert.ok(published && publishedId, 'the creation was not published' + a.tail());
    } finally {
      await a.close().catch(() => {});
    }

    const b = await Phone.open(path.join(work, 'phone-b'), 540, 960);
    try {
      const recent = [];
      b.page.on('response', async (r) => {
        if (new URL(r.url()).pathname === '/prod/levels/recent') recent.push(await r.text().catch(() => ''));
      });
      await b.go(service.url + '/');
      assert.ok(await b.waitFor(/Logged screen: LevelIntro/), 'phone B, a new player, did not start in level 1');
      await sleep(800);
      await b.tap(...P.start);
      assert.ok(await b.waitFor(/Logged screen: Level_Default_0/));
      await sleep(500);
      await b.tap(...P.drawer);
      await sleep(900);
      await b.tap(...P.publicTab);
      await sleep(700);
      await b.tap(...P.newTab);
      await sleep(1200);
      await b.shot(path.join(shots, 'p-lists-new.png'));
      assert.ok(recent.some((t) => t.includes(publishedId) && t.includes('Moon slingshot')),
        `the list of new creations phone B loaded lacks ${publishedId}`);
      // Opening it from the list plays it: the creation's own intro.
      // The newest first: tapping it shows the creation, and PLAY plays that very creation.
      await b.tap(...P.firstItem);
      await sleep(1200);
      await b.shot(path.join(shots, 'p-lists-open.png'));
      await b.tap(...P.play);
      assert.ok(await b.waitFor(/level\.enter \(.*entered_id=User_Level/), 'PLAY did not open the creation' + b.tail());
      await sleep(1000);
      await b.shot(path.join(shots, 'p-creation-intro.png'));
    } finally {
      await b.close().catch(() => {});
    }
  });
});

async function canvasSize(phone) {
  return phone.eval(() => {
    const c = document.getElementById('canvas');
    return { width: c.width, height: c.height, cssWidth: c.clientWidth, cssHeight: c.clientHeight };
  });
}

// Until the canvas has followed the page to the given size, in pixels.
async function canvasBecomes(phone, width, height) {
  const end = Date.now() + 5000;
  let size;
  while (Date.now() < end) {
    size = await canvasSize(phone);
    if (size.width === width && size.height === height) return size;
    await sleep(50);
  }
  return size;
}

// The browser's frame interval over `ms`, as requestAnimationFrame sees it.
async function animationFrames(phone, ms) {
  return phone.eval((span) => new Promise((done) => {
    const gaps = [];
    let last = 0;
    const start = performance.now();
    const step = (t) => {
      if (last) gaps.push(t - last);
      last = t;
      if (t - start < span) requestAnimationFrame(step);
      else {
        gaps.sort((a, b) => a - b);
        const mean = gaps.reduce((a, b) => a + b, 0) / gaps.length;
        done({ frames: gaps.length, intervalMeanMs: +mean.toFixed(2), intervalP95Ms: +gaps[Math.floor(gaps.length * 0.95)].toFixed(2) });
      }
    };
    requestAnimationFrame(step);
  }), ms);
}

// A universe of `count` small planets that all pull each other, like the benchmarks' busy sandbox,
// published straight to the level service as another player's exhibit.
async function publishSwarm(serviceUrl, count) {
  const identity = await (await fetch(serviceUrl + '/identity', { method: 'POST' })).json();
  let seed = 11;
  const random = () => ((seed = (seed * 1103515245 + 12345) % 2147483648) / 2147483648) * 2 - 1;
  const body = (x, y, vx, vy) => ({ type: 0, position: { x, y }, velocity: { x: vx, y: vy }, dynamic: true, effect: 1,
    absorbing: false, isZone: false, mass: 0.05, color: { r: 0.24, g: 0.81, b: 1, a: 1 }, radius: 0.05, goal: 0,
    fixedOrientation: false });
  const bodies = [];
  for (let i = 0; i < count; i++) bodies.push(body(random() * 4, random() * 4, random() * 0.3, random() * 0.3));
  const hex = (n) => [...Array(n)].map(() => Math.floor(Math.random() * 16).toString(16)).join('');
  const creation = { id: `${hex(8)}-${hex(4)}-${hex(4)}-${hex(4)}-${hex(12)}`, creationType: 2, visibility: 2,
    title: 'Swarm', description: '', username: 'Bench',
    universe: { bodies, boundary: { radius: 20 }, holdToChangeSize: false, collisionsDisabled: true },
    bodyTemplate: body(0, 0, 0, 0) };
  const answer = await fetch(serviceUrl + '/prod/levels', { method: 'POST',
    headers: { 'Content-Type': 'application/json', Authorization: 'Bearer ' + identity.token },
    body: JSON.stringify({ creationData: creation, userId: identity.identityId, timestamp: 0 }) });
  if (answer.status !== 200) throw new Error('the swarm was not accepted: ' + answer.status + ' ' + await answer.text());
  return creation.id;
}

// Frame figures since the frame counter stood at `from`: the game's own work per frame (its
// frame hooks, the physics and the WebGL calls) and the browser's frame interval.
async function frameFigures(phone, from) {
  return phone.eval((start) => {
    const f = Module.tessalyFrames;
    const n = Math.min(f.count - start, f.work.length);
    const work = [];
    for (let i = f.count - n; i < f.count; i++) work.push(f.work[i % f.work.length]);
    work.sort((a, b) => a - b);
    const mean = work.reduce((a, b) => a + b, 0) / work.length;
    return { frames: n, workMeanMs: +mean.toFixed(3), workP95Ms: +work[Math.floor(work.length * 0.95)].toFixed(3) };
  }, from);
}
