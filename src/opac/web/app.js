// The pupils' catalogue page. Every text from the catalogue goes in with
// textContent (never as markup); the address after "#" says what is shown,
// so the tablet's back button and bookmarks work.
'use strict';

const CLASSES = [
  ['0', '📚', 'しらべる 本', 'じてん・ずかん'],
  ['1', '💭', 'こころ・かんがえ', 'きもち・しゅうきょう'],
  ['2', '🏯', 'れきし・ちり', 'むかし・くに'],
  ['3', '🏛️', 'しゃかい', 'くらし・きまり'],
  ['4', '🔬', 'しぜん・かがく', 'いきもの・うちゅう'],
  ['5', '🔧', 'ものづくり', 'のりもの・りょうり'],
  ['6', '🌾', 'しごと', 'はたけ・どうぶつ'],
  ['7', '🎨', 'げいじゅつ', 'おんがく・スポーツ'],
  ['8', '🗣️', 'ことば', 'こくご・えいご'],
  ['9', '📖', 'ものがたり', 'おはなし・し'],
  ['e', '🖼️', 'えほん', 'えで たのしむ 本'],
];
const TOO_MANY = 100;

const $ = (id) => document.getElementById(id);

function el(tag, className, text) {
  const node = document.createElement(tag);
  if (className) node.className = className;
  if (text !== undefined) node.textContent = text;
  return node;
}

function safeColour(value) {
  return /^#[0-9A-Fa-f]{6}$/.test(value) ? value : '#C5C1A3';
}

async function getJson(path) {
  const answer = await fetch(path, { headers: { Accept: 'application/json' } });
  let body = {};
  try {
    body = await answer.json();
  } catch (e) {
    body = {};
  }
  if (!answer.ok) throw new Error(body.error || 'いま しらべられません。');
  return body;
}

function buildClasses() {
  const list = $('classes');
  for (const [code, pic, name, hint] of CLASSES) {
    const item = el('li');
    const link = el('a');
    link.href = '#/class/' + code + '/1';
    link.append(el('span', 'pic', pic));
    link.lastChild.setAttribute('aria-hidden', 'true');
    link.append(el('span', '', name));
    if (hint) link.append(el('span', 'r-sub', hint));
    item.append(link);
    list.append(item);
  }
}

function showOnly(view) {
  const home = view === 'home';
  document.querySelector('.groups').hidden = !home;
  document.querySelector('.lists').hidden = !home;
  $('results').hidden = view !== 'results';
  $('book').hidden = view !== 'book';
}

function titleLine(book) {
  return [book.series, book.title, book.subtitle].filter((t) => t).join(' ') || '（なまえの ない 本）';
}

function resultItem(book) {
  const item = el('li');
  const link = el('a');
  link.href = '#/book/' + encodeURIComponent(String(book.id));
  const spine = el('span', 'spine');
  spine.style.backgroundColor = safeColour(book.colour);
  spine.setAttribute('aria-hidden', 'true');
  const main = el('span', 'r-main');
  main.append(el('span', 'r-title', titleLine(book)));
  const authors = (book.authors || []).join('、');
  if (authors) main.append(el('span', 'r-sub', authors));
  if (book.times) main.append(el('span', 'r-sub', 'ことし ' + book.times + 'かい かりられました'));
  const badge = el('span', book.here ? 'badge here' : 'badge out', book.here ? 'あります' : 'かしだし中');
  link.append(spine, main, badge);
  item.append(link);
  return item;
}

function helpFor(kind, total) {
  if (kind === 'search' && total === 0)
    return 'みつかりませんでした。ちがう ことばや、ひらがなで いれてみてね。ことばを みじかく すると みつかる ことも あるよ。';
  if (kind === 'search' && total > TOO_MANY)
    return 'たくさん みつかりました。ことばを ふやすと（あいだは スペース）、さがしたい 本に ちかづくよ。';
  if (total === 0) return 'ここには まだ 本が ありません。';
  return '';
}

async function showList(kind, arg, page) {
  showOnly('results');
  const heading = $('results-title');
  const list = $('result-list');
  list.replaceChildren();
  $('results-help').textContent = 'しらべています…';
  let path;
  let title;
  if (kind === 'search') {
    path = '/api/search?q=' + encodeURIComponent(arg) + '&page=' + page;
    title = '「' + arg + '」の けっか';
    $('q').value = arg;
  } else if (kind === 'class') {
    const found = CLASSES.find((c) => c[0] === arg);
    path = '/api/class?c=' + encodeURIComponent(arg) + '&page=' + page;
    title = (found ? found[2] : '') + ' の 本';
  } else if (kind === 'new') {
    path = '/api/new?page=' + page;
    title = 'あたらしく はいった 本';
  } else {
    path = '/api/popular?page=' + page;
    title = 'よく よまれている 本';
  }
  heading.textContent = title;
  try {
    const answer = await getJson(path);
    heading.textContent = title + '（' + answer.total + 'さつ）';
    $('results-help').textContent = helpFor(kind, answer.total);
    for (const book of answer.books) list.append(resultItem(book));
    pager(kind, arg, answer.page, answer.pages);
  } catch (e) {
    $('results-help').textContent = e.message;
    pager(kind, arg, 1, 1);
  }
  heading.focus();
}

function listHash(kind, arg, page) {
  return kind === 'search' || kind === 'class'
    ? '#/' + kind + '/' + encodeURIComponent(arg) + '/' + page
    : '#/' + kind + '/' + page;
}

function pager(kind, arg, page, pages) {
  $('prev').hidden = page <= 1;
  $('next').hidden = page >= pages;
  $('prev').href = listHash(kind, arg, page - 1);
  $('next').href = listHash(kind, arg, page + 1);
  $('page-info').textContent = pages > 1 ? page + ' / ' + pages + ' ページ' : '';
}

function fact(list, name, value, node) {
  if (!value && !node) return;
  list.append(el('dt', '', name));
  const dd = el('dd');
  if (node) dd.append(node);
  else dd.textContent = value;
  list.append(dd);
}

async function showBook(id) {
  showOnly('book');
  const heading = $('book-title');
  const facts = $('book-facts');
  heading.replaceChildren();
  facts.replaceChildren();
  $('book-text').textContent = '';
  $('request-form').hidden = true;
  $('book-state').textContent = 'しらべています…';
  $('book-state').className = 'state';
  try {
    const book = await getJson('/api/book?id=' + encodeURIComponent(id));
    const title = book.title || titleLine(book);
    if (book.reading && book.reading !== title) {
      const ruby = el('ruby', '', title);
      ruby.append(el('rt', '', book.reading));
      heading.append(ruby);
    } else {
      heading.textContent = title;
    }
    if (book.series) heading.prepend(el('span', 'r-sub', book.series));
    if (book.subtitle) heading.append(el('span', 'r-sub', book.subtitle));
    const state = $('book-state');
    state.textContent = book.availability + (book.reservationText ? '　' + book.reservationText : '');
    state.className = book.here ? 'state' : 'state out';
    fact(facts, 'かいた 人', (book.authors || []).join('、'));
    fact(facts, 'しゅっぱんしゃ', book.publisher);
    fact(facts, 'でた とし', book.year);
    if (book.callNumber) {
      const label = el('span', 'callno', book.callNumber);
      label.style.borderLeftColor = safeColour(book.colour);
      fact(facts, 'せなかの ラベル', '', label);
    }
    fact(facts, 'ある ところ', book.place);
    $('book-text').textContent = book.description || '';
    showRequestForm(book);
  } catch (e) {
    heading.textContent = 'その 本は みつかりません';
    $('book-state').textContent = e.message;
  }
  heading.focus();
}

// The reservation request: the number on the pupil's card; the answer is
// the same whoever the number belongs to, and the librarian checks it.
function showRequestForm(book) {
  const form = $('request-form');
  form.dataset.book = String(book.id);
  form.hidden = !book.requests;
  $('card').value = '';
  $('request-answer').textContent = '';
}

async function sendRequest(event) {
  event.preventDefault();
  const form = $('request-form');
  const card = $('card').value.trim();
  const answerLine = $('request-answer');
  if (!/^[0-9０-９]+$/.test(card)) {
    answerLine.textContent = 'カードの ばんごうを すうじで いれてね。';
    $('card').focus();
    return;
  }
  const button = form.querySelector('button');
  button.disabled = true;
  answerLine.textContent = 'おくっています…';
  try {
    const answer = await fetch('/api/request', {
      method: 'POST',
      headers: { 'Content-Type': 'application/json', Accept: 'application/json' },
      body: JSON.stringify({ book: Number(form.dataset.book), card }),
    });
    let body = {};
    try {
      body = await answer.json();
    } catch (e) {
      body = {};
    }
    answerLine.textContent = body.message || body.error || 'いま おくれません。';
    if (answer.ok) $('card').value = '';
  } catch (e) {
    answerLine.textContent = 'いま おくれません。すこし まってから もういちど ためしてね。';
  } finally {
    button.disabled = false;
    answerLine.scrollIntoView({ block: 'nearest' });
  }
}

function route() {
  const parts = location.hash.replace(/^#\/?/, '').split('/');
  const page = (n) => Math.max(1, parseInt(n, 10) || 1);
  const decode = (s) => {
    try {
      return decodeURIComponent(s || '');
    } catch (e) {
      return '';
    }
  };
  switch (parts[0]) {
    case 'search':
      return showList('search', decode(parts[1]), page(parts[2]));
    case 'class':
      return showList('class', decode(parts[1]), page(parts[2]));
    case 'new':
    case 'popular':
      return showList(parts[0], '', page(parts[1]));
    case 'book':
      return showBook(decode(parts[1]));
    default:
      showOnly('home');
      return undefined;
  }
}

document.addEventListener('DOMContentLoaded', () => {
  buildClasses();
  $('search-form').addEventListener('submit', (event) => {
    event.preventDefault();
    const q = $('q').value.trim();
    if (!q) {
      $('q').focus();
      return;
    }
    const target = listHash('search', q, 1);
    if (location.hash === target) route();
    else location.hash = target;
  });
  $('request-form').addEventListener('submit', sendRequest);
  $('back').addEventListener('click', (event) => {
    if (history.length > 1) {
      event.preventDefault();
      history.back();
    }
  });
  window.addEventListener('hashchange', route);
  route();
});
