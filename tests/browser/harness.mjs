// What the pupils' catalogue's browser tests share: Chromium and axe-core
// from the lock file's packages, the arguments, the checks and their count,
// the console program serving a working folder, a search typed as a pupil
// types it, and axe's serious and critical findings.
import { spawn } from 'node:child_process';
import { existsSync, mkdirSync, readFileSync } from 'node:fs';
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';
import { createRequire } from 'node:module';

const here = dirname(fileURLToPath(import.meta.url));
const require = createRequire(import.meta.url);
if (!existsSync(join(here, 'node_modules', 'playwright-core'))) {
  console.error(`playwright-core is not installed: run scripts/install-deps.sh (npm ci in ${here})`);
  process.exit(1);
}
export const { chromium } = require('playwright-core');
const axeSource = readFileSync(require.resolve('axe-core/axe.min.js'), 'utf8');

export const XSS_TITLE = '<img src=x onerror=alert(1)>';

// --name value pairs; the named ones must be there. The screenshots' folder is made.
export function parseArgs(needed) {
  const args = Object.fromEntries(
    process.argv.slice(2).reduce((pairs, a, i, all) => (a.startsWith('--') ? [...pairs, [a.slice(2), all[i + 1]]] : pairs), []),
  );
  for (const name of needed) if (!args[name]) throw new Error(`--${name} is missing`);
  if (args.screenshots) mkdirSync(args.screenshots, { recursive: true });
  return args;
}

let failures = 0;
export function check(ok, what) {
  console.log(`${ok ? 'ok  ' : 'FAIL'} ${what}`);
  if (!ok) failures += 1;
}

// Says how the checks went and ends the process with it.
export function finish() {
  console.log(failures === 0 ? 'all passed' : `${failures} failed`);
  process.exit(failures === 0 ? 0 : 1);
}

// The server prints the address to type into the tablets; the test reads it from there.
export function startServer(program, workdir) {
  const child = spawn(program, ['opac', '--workdir', workdir, '--bind', '127.0.0.1', '--port', '0'], {
    stdio: ['ignore', 'pipe', 'pipe'],
  });
  return new Promise((resolve, reject) => {
    let out = '';
    let err = '';
    const timer = setTimeout(() => reject(new Error(`no address printed in 30 s: ${out} ${err}`)), 30000);
    child.stdout.on('data', (chunk) => {
      out += chunk;
      const m = out.match(/http:\/\/127\.0\.0\.1:(\d+)\//);
      if (m) {
        clearTimeout(timer);
        resolve({ child, base: m[0] });
      }
    });
    child.stderr.on('data', (chunk) => {
      err += chunk;
    });
    child.on('exit', (code) => {
      clearTimeout(timer);
      reject(new Error(`opac ended with ${code}: ${err}`));
    });
  });
}

export async function search(page, text) {
  await page.fill('#q', text);
  await page.press('#q', 'Enter');
  await page.waitForFunction(
    (t) => document.getElementById('results-title').textContent.startsWith(`「${t}」`) &&
      /さつ）$/.test(document.getElementById('results-title').textContent),
    text,
  );
  return page.$$eval('#result-list .r-title', (nodes) => nodes.map((n) => n.textContent));
}

// Evaluated through the browser's debugger, which the page's CSP does not
// govern. options go to axe.run: the export passes preload: false, since axe
// would fetch the style sheets, which its own policy refuses on file://.
export async function axeFindings(page, what, options = {}) {
  await page.evaluate(axeSource);
  const result = await page.evaluate((o) => window.axe.run(document, o), options);
  const bad = result.violations.filter((v) => v.impact === 'serious' || v.impact === 'critical');
  for (const v of bad) console.log(`     ${v.impact} ${v.id}: ${v.help} (${v.nodes.map((n) => n.target).join(' ')})`);
  check(bad.length === 0, `${what}: axe finds nothing serious or critical`);
}
