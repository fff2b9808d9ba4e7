// The pupils' catalogue in a real browser: Debian's Chromium, driven by
// playwright-core, against "soramiru opac" on 127.0.0.1 over the fixture
// catalogue (tests/opac/OpacFixture.h, made by opac_fixture). At the three
// sizes of the school's tablets: search by word and by reading, a class
// button, the new books, a book's page, the help when nothing is found, a
// title with markup shown as text, keyboard use, and axe-core with no
// serious or critical finding; then a loan at the "desk" shows on the page,
// and a reservation request sent from a book's page reaches the librarian's
// list and becomes a reservation there.
//   node opac-browser.mjs --program SORAMIRU_CMD --fixture OPAC_FIXTURE --chromium PATH --screenshots DIR
import { execFileSync } from 'node:child_process';
import { mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { XSS_TITLE, axeFindings, check, chromium, finish, parseArgs, search, startServer } from './harness.mjs';

const args = parseArgs(['program', 'fixture', 'chromium', 'screenshots']);
const SIZES = [
  [1024, 768],
  [768, 1024],
  [1366, 768],
];

// At one size: a number nobody has and a pupil's get the same words; the
// librarian sees both, and accepting the pupil's makes a reservation.
async function requestFromThePage(browser, server, workdir) {
  const context = await browser.newContext({ viewport: { width: 1024, height: 768 }, locale: 'ja-JP', hasTouch: true });
  const page = await context.newPage();
  await page.goto(`${server.base}#/book/6`);
  await page.waitForSelector('#request-form:not([hidden])');
  check((await page.getAttribute('#card', 'inputmode')) === 'numeric', 'request: the card number opens a number keypad');
  const sizes = await page.$$eval('#card, #request-form button', (n) => n.map((x) => x.getBoundingClientRect().height));
  check(sizes.every((h) => h >= 48), `request: the number and its button are big enough to touch (${sizes})`);
  const send = async (card) => {
    await page.evaluate(() => { document.getElementById('request-answer').textContent = ''; });
    await page.fill('#card', card);
    await page.tap('#request-form button');
    await page.waitForFunction(() => {
      const t = document.getElementById('request-answer').textContent;
      return t !== '' && t !== 'おくっています…';
    });
    return page.textContent('#request-answer');
  };
  const wrong = await send('77777');
  const right = await send('30417');
  check(right.includes('たしかめる') && wrong === right, `request: a wrong number is answered as a right one (${right})`);
  check(!right.includes('山田'), 'request: the answer names nobody');
  await page.screenshot({ path: join(args.screenshots, 'opac-request-1024x768.png') });
  await axeFindings(page, 'request form');

  const listed = execFileSync(args.fixture, ['requests', workdir], { encoding: 'utf8' });
  check(listed.includes('6\t77777\t該当なし') && listed.includes('6\t30417\t山田花子'),
    `request: the librarian's list shows both, with the pupil the number matches (${listed.trim()})`);
  const said = execFileSync(args.fixture, ['accept', workdir, '30417'], { encoding: 'utf8' });
  check(said.includes('予約が完了しました。'), `request: accepted as a reservation (${said.trim()})`);
  await page.reload();
  await page.waitForFunction(() => document.getElementById('book-state').textContent.includes('よやく'));
  check((await page.textContent('#book-state')).includes('よやく 1にん'), 'request: the book now shows its reservation');
  await context.close();
}

async function run() {
  const workdir = mkdtempSync(join(tmpdir(), 'soramiru-opac-'));
  let server;
  let browser;
  try {
    execFileSync(args.fixture, ['make', workdir], { stdio: 'inherit' });
    server = await startServer(args.program, workdir);
    browser = await chromium.launch({ executablePath: args.chromium, headless: true, args: ['--no-sandbox'] });

    for (const [width, height] of SIZES) {
      const size = `${width}x${height}`;
      const context = await browser.newContext({ viewport: { width, height }, locale: 'ja-JP', hasTouch: true });
      const page = await context.newPage();
      const problems = [];
      page.on('pageerror', (e) => problems.push(`page error: ${e.message}`));
      page.on('console', (m) => m.type() === 'error' && problems.push(`console: ${m.text()}`));
      page.on('dialog', async (d) => {
        problems.push(`a dialog opened: ${d.message()}`);
        await d.dismiss();
      });
      page.on('request', (r) => !r.url().startsWith(server.base) && problems.push(`fetched ${r.url()}`));

      await page.goto(server.base);
      await page.waitForSelector('#classes a');
      check((await page.$$('#classes a')).length === 11, `${size}: ten classes and picture books as buttons`);
      const small = await page.$$eval('#classes a, button.go, .list-buttons a', (nodes) =>
        // Those on screen: the book page's request button waits hidden.
        nodes.filter((n) => n.getClientRects().length > 0 &&
          (n.getBoundingClientRect().height < 48 || n.getBoundingClientRect().width < 48)).length);
      check(small === 0, `${size}: every button is at least 48 px each way`);
      const wide = await page.evaluate(() => document.documentElement.scrollWidth <= window.innerWidth);
      check(wide, `${size}: nothing wider than the screen`);
      await page.screenshot({ path: join(args.screenshots, `opac-home-${size}.png`) });
      await axeFindings(page, `${size} home`);

      check((await search(page, 'ぐり')).includes('ぐりとぐら'), `${size}: 「ぐり」 finds ぐりとぐら`);
      check((await search(page, 'うちゅう')).includes('宇宙の図鑑'), `${size}: a reading finds a title in kanji`);
      check(!(await page.isVisible('#prev')) && !(await page.isVisible('#next')), `${size}: one page, no page buttons`);
      await page.screenshot({ path: join(args.screenshots, `opac-search-${size}.png`) });
      await axeFindings(page, `${size} results`);

      const markup = await search(page, 'img');
      check(markup.length === 1 && markup[0] === XSS_TITLE, `${size}: a title with markup shows as its characters`);
      check((await page.$$('#result-list img')).length === 0, `${size}: ... and makes no element`);

      await search(page, 'ぞうきんがけ');
      const help = await page.textContent('#results-help');
      check(help.includes('みつかりませんでした'), `${size}: help when nothing is found`);
      await page.screenshot({ path: join(args.screenshots, `opac-nothing-${size}.png`) });

      await page.click('#home');
      await page.click('text=しぜん・かがく');
      await page.waitForFunction(() => /しぜん・かがく の 本（\d+さつ）/.test(document.getElementById('results-title').textContent));
      const nature = await page.$$eval('#result-list .r-title', (n) => n.map((x) => x.textContent));
      check(nature.join('|') === '宇宙の図鑑|こんちゅうの ひみつ', `${size}: the class button lists class 4`);

      await page.click('#home');
      await page.click('text=あたらしく はいった 本');
      await page.waitForFunction(() => /あたらしく はいった 本（\d+さつ）/.test(document.getElementById('results-title').textContent));
      const arrivals = await page.$$eval('#result-list .r-title', (n) => n.map((x) => x.textContent));
      check(arrivals[0] === '宇宙の図鑑' && !arrivals.includes('ふるい ねこの 本'), `${size}: newest first, no discarded book`);

      // By keyboard alone: the first result, then its page.
      await page.focus('#results-title');
      await page.keyboard.press('Tab');
      await page.keyboard.press('Enter');
      await page.waitForFunction(() => !document.getElementById('book').hidden &&
        document.getElementById('book-title').textContent.includes('宇宙の図鑑'));
      check((await page.textContent('#book-title rt')) === 'うちゅうのずかん', `${size}: the title carries its reading as ruby`);
      check((await page.textContent('#book-state')).startsWith('あります'), `${size}: the book is here`);
      check((await page.textContent('#book-facts')).includes('440-ﾎｼ-'), `${size}: its call number`);
      await page.screenshot({ path: join(args.screenshots, `opac-book-${size}.png`) });
      await axeFindings(page, `${size} book page`);

      await page.goto(`${server.base}#/book/4`);
      await page.waitForFunction(() => document.getElementById('book-state').textContent.includes('かしだし中'));
      const lent = await page.textContent('#book-state');
      check(lent === 'かしだし中（1月15日までに かえってきます）　よやく 2にん', `${size}: lent, its due day and the queue`);

      check(problems.length === 0, `${size}: no script error, no dialog, nothing fetched elsewhere ${problems.join('; ')}`);
      await context.close();
    }

    // A loan at the desk on the same data shows on the next look.
    const page = await browser.newPage();
    await page.goto(`${server.base}#/book/1`);
    await page.waitForFunction(() => document.getElementById('book-state').textContent.startsWith('あります'));
    execFileSync(args.fixture, ['lend', workdir, '1', '2027-01-26'], { stdio: 'inherit' });
    await page.reload();
    await page.waitForFunction(() => document.getElementById('book-state').textContent.includes('かしだし中'));
    check((await page.textContent('#book-state')).startsWith('かしだし中（1月26日までに かえってきます）'),
      'a loan at the desk shows as lent');

    await requestFromThePage(browser, server, workdir);
  } finally {
    if (browser) await browser.close();
    if (server) server.child.kill();
    rmSync(workdir, { recursive: true, force: true });
  }
}

run().then(
  finish,
  (e) => {
    console.error(e);
    process.exit(1);
  },
);
