// The exported catalogue (soramiru opac export) opened from file:// in
// Debian's Chromium, as a tablet opens it from a folder: search by word and
// by reading, a title with markup shown as text, a book's page with the line
// saying when its availability is of, the meta Content-Security-Policy in
// force, nothing fetched; every answer of export.js equal to the server's
// over the same data; axe-core with no serious or critical finding. Then the
// figures (printed, never asserted): the export of 100,000 books, its size,
// the page's opening and a search in it.
//   node opac-export.mjs --program SORAMIRU_CMD --fixture OPAC_FIXTURE --chromium PATH --screenshots DIR [--books N]
import { execFileSync } from 'node:child_process';
import { mkdtempSync, rmSync, statSync, readdirSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { pathToFileURL } from 'node:url';
import { XSS_TITLE, axeFindings, check, chromium, finish, parseArgs, search, startServer } from './harness.mjs';

const args = parseArgs(['program', 'fixture', 'chromium', 'screenshots']);
const BIG = Number(args.books || 100000);

function exportTo(workdir, folder) {
  const started = process.hrtime.bigint();
  execFileSync(args.program, ['opac', 'export', folder, '--workdir', workdir], { stdio: ['ignore', 'ignore', 'inherit'] });
  return Number(process.hrtime.bigint() - started) / 1e6;
}

// Keys in one order, so two answers compare by their content.
function canonical(value) {
  if (Array.isArray(value)) return value.map(canonical);
  if (value && typeof value === 'object')
    return Object.fromEntries(Object.keys(value).sort().map((k) => [k, canonical(value[k])]));
  return value;
}

async function openExport(browser, folder, size) {
  const [width, height] = size;
  const context = await browser.newContext({ viewport: { width, height }, locale: 'ja-JP', hasTouch: true });
  const page = await context.newPage();
  const problems = [];
  const own = pathToFileURL(folder).href + '/';
  page.on('pageerror', (e) => problems.push(`page error: ${e.message}`));
  page.on('console', (m) => m.type() === 'error' && problems.push(`console: ${m.text()}`));
  page.on('dialog', async (d) => {
    problems.push(`a dialog opened: ${d.message()}`);
    await d.dismiss();
  });
  page.on('request', (r) => !r.url().startsWith(own) && problems.push(`fetched ${r.url()}`));
  const started = Date.now();
  await page.goto(own + 'index.html');
  await page.waitForSelector('#classes a');
  return { context, page, problems, openedMs: Date.now() - started };
}

async function run() {
  const root = mkdtempSync(join(tmpdir(), 'soramiru-export-'));
  const workdir = join(root, 'work');
  const pages = join(root, 'としょしつ の 本');
  let server;
  let browser;
  try {
    execFileSync(args.fixture, ['make', workdir], { stdio: 'inherit' });
    exportTo(workdir, pages);
    server = await startServer(args.program, workdir);
    browser = await chromium.launch({ executablePath: args.chromium, headless: true, args: ['--no-sandbox'] });

    for (const size of [[1024, 768], [768, 1024]]) {
      const name = size.join('x');
      const { context, page, problems } = await openExport(browser, pages, size);
      check((await page.$$('#classes a')).length === 11, `${name}: the page runs from file://`);
      check((await search(page, 'ぐり')).includes('ぐりとぐら'), `${name}: 「ぐり」 finds ぐりとぐら`);
      check((await search(page, 'うちゅう')).includes('宇宙の図鑑'), `${name}: a reading finds a title in kanji`);
      check((await search(page, '図鑑')).join('|') === '宇宙の図鑑', `${name}: a word finds its title`);
      await page.screenshot({ path: join(args.screenshots, `opac-export-search-${name}.png`) });
      await axeFindings(page, `${name} export results`, { preload: false });
      const markup = await search(page, 'img');
      check(markup.length === 1 && markup[0] === XSS_TITLE, `${name}: a title with markup shows as its characters`);
      check((await page.$$('#result-list img')).length === 0, `${name}: ... and makes no element`);

      await search(page, 'うちゅう');
      await page.click('#result-list a');
      await page.waitForFunction(() => !document.getElementById('book').hidden &&
        document.getElementById('book-title').textContent.includes('宇宙の図鑑'));
      check((await page.textContent('#book-title rt')) === 'うちゅうのずかん', `${name}: the book's page, with its reading`);
      const asOf = await page.textContent('#as-of');
      check(/^\d{4}年\d{1,2}月\d{1,2}日 \d\d:\d\d の ようすです/.test(asOf) && (await page.isVisible('#as-of')),
        `${name}: the book's page says when its availability is of: ${asOf}`);
      check(!(await page.isVisible('#request-form')), `${name}: no request form: the pages have nobody to send it to`);
      await page.screenshot({ path: join(args.screenshots, `opac-export-book-${name}.png`) });
      await axeFindings(page, `${name} export book page`, { preload: false });

      await page.goto(pathToFileURL(pages).href + '/index.html#/book/4');
      await page.waitForFunction(() => document.getElementById('book-state').textContent.includes('かしだし中'));
      check((await page.textContent('#book-state')) === 'かしだし中（1月15日までに かえってきます）　よやく 2にん',
        `${name}: lent, its due day and the queue, as counts`);

      check(problems.length === 0, `${name}: no script error, no dialog, nothing fetched elsewhere ${problems.join('; ')}`);
      // The page's own policy: an inline script put in by a script does not run.
      const inline = await page.evaluate(() => {
        const s = document.createElement('script');
        s.textContent = 'window.__ran = true;';
        document.body.append(s);
        return window.__ran === true;
      });
      check(!inline, `${name}: the meta Content-Security-Policy is in force on file://`);
      await context.close();
    }

    // Every answer of the export is the server's over the same data.
    const { context, page } = await openExport(browser, pages, [1024, 768]);
    const paths = [
      ...['ぐり', 'グリ', 'ｸﾞﾘ', 'うちゅう', '宇宙', 'なかがわ', 'ﾅｶｶﾞﾜ', 'img', 'IMG', 'ねこ', 'ねこ なつ', 'ねこ　なつやすみ',
        '　ぐり　', 'ぞうきんがけ', 'ふるい', 'b>', 'あ'.repeat(51), 'ゔ'].map((q) => `/api/search?q=${encodeURIComponent(q)}`),
      ...['0', '2', '4', '9', 'e', 'x', '10'].map((c) => `/api/class?c=${c}`),
      '/api/new', '/api/new?page=2', '/api/popular',
      ...['1', '3', '4', '5', '7', '8', 'abc'].map((id) => `/api/book?id=${id}`),
    ];
    const differ = [];
    for (const path of paths) {
      const served = await fetch(server.base + path.slice(1));
      const body = await served.json();
      // Whether the server takes requests: the pages take none (they have no server).
      delete body.requests;
      const wanted = canonical(served.ok ? body : { error: body.error });
      const got = canonical(await page.evaluate((p) => window.soramiruOffline(p).catch((e) => ({ error: e.message })), path));
      if (JSON.stringify(got) !== JSON.stringify(wanted)) differ.push(`${path}: ${JSON.stringify(got)} != ${JSON.stringify(wanted)}`);
    }
    for (const d of differ) console.log(`     ${d}`);
    check(differ.length === 0, `the export answers ${paths.length} requests as the server does`);
    await context.close();

    // The figures at a school's size.
    const bigWork = join(root, 'big');
    const bigPages = join(root, 'big-pages');
    execFileSync(args.fixture, ['many', bigWork, String(BIG)], { stdio: 'inherit' });
    const exportMs = exportTo(bigWork, bigPages);
    const bytes = readdirSync(bigPages).reduce((n, f) => n + statSync(join(bigPages, f)).size, 0);
    console.log(`figure: export of ${BIG} books ${exportMs.toFixed(0)} ms, ${(bytes / 1e6).toFixed(1)} MB`);
    const big = await openExport(browser, bigPages, [1024, 768]);
    console.log(`figure: the exported page of ${BIG} books opens in ${big.openedMs} ms`);
    for (const q of ['宇宙', 'きょうりゅう', 'はじめての 恐竜 図鑑', 'さとう', 'ねこ', 'ぞうきんがけ']) {
      const timing = await big.page.evaluate(async (text) => {
        const ms = [];
        let total = 0;
        for (let i = 0; i < 7; i += 1) {
          const t = performance.now();
          total = (await window.soramiruOffline(`/api/search?q=${encodeURIComponent(text)}`)).total;
          ms.push(performance.now() - t);
        }
        ms.sort((a, b) => a - b);
        return { median: ms[3], worst: ms[6], total };
      }, q);
      const started = Date.now();
      await search(big.page, q);
      const shown = Date.now() - started;
      console.log(`figure: search 「${q}」 in the browser: ${timing.median.toFixed(1)} ms median, ` +
        `${timing.worst.toFixed(1)} ms worst of 7, ${timing.total} books; typed to shown ${shown} ms`);
    }
    await big.context.close();
  } finally {
    if (browser) await browser.close();
    if (server) server.child.kill();
    rmSync(root, { recursive: true, force: true });
  }
}

run().then(
  finish,
  (e) => {
    console.error(e);
    process.exit(1);
  },
);
