// The exported pages answer the page's requests from catalogue-data.js,
// in the shapes the server's API gives, so app.js runs unchanged.
//
// The same answers as the server's, with these differences:
// - availability, queues and the most-read list are as of the export
//   (the page says when);
// - words are compared with ASCII letters folded to capitals, as SQLite
//   does; PostgreSQL's UPPER also folds other letters (ｱ-ｚ full-width,
//   Greek, Cyrillic) by its locale, which the export does not;
// - readings are folded with the program's own table (data.kana), so they
//   match as on the server.
'use strict';

(() => {
  const data = window.SORAMIRU_CATALOGUE;
  if (!data) return;
  const { pageSize, maxPage, maxQuery } = data.limits;
  const SUMMARY = ['id', 'series', 'title', 'subtitle', 'authors', 'colour', 'here'];
  const ID = data.fields.indexOf('id');
  const rowOf = new Map();
  data.books.forEach((row, i) => rowOf.set(row[ID], i));

  function page(i) {
    const row = data.books[i];
    const out = {};
    data.fields.forEach((f, j) => {
      if (j < row.length && row[j] !== null && row[j] !== undefined) out[f] = row[j];
    });
    return out;
  }

  function summary(id) {
    const full = page(rowOf.get(id));
    const out = {};
    for (const f of SUMMARY) if (f in full) out[f] = full[f];
    return out;
  }

  function pageOf(ids, pageNo, total, extra) {
    const from = (pageNo - 1) * pageSize;
    const books = ids.slice(from, from + pageSize).filter((id) => rowOf.has(id)).map((id, k) => {
      const b = summary(id);
      if (extra) b.times = extra[from + k];
      return b;
    });
    return { total, page: pageNo, pages: Math.max(1, Math.ceil(total / pageSize)), books };
  }

  const clampPage = (p) => Math.min(maxPage, Math.max(1, p));
  const upperAscii = (s) => s.replace(/[a-z]+/g, (m) => m.toUpperCase());
  const isKana = (s) => /^[ \u3000\u3041-\u3096\u30A1-\u30FA\u30FC\uFF66-\uFF9F]*$/.test(s) && /[^ \u3000]/.test(s);

  function search(input, pageNo) {
    const words = input.trim().replace(/\u3000/g, ' ').split(' ').slice(0, 3).filter((w) => w).map(upperAscii);
    if (!words.length) return pageOf([], pageNo, 0);
    const key = isKana(input)
      ? Array.from(input.replace(/[ \u3000]/g, ''), (c) => data.kana[c] || c).join('')
      : null;
    const ids = [];
    data.searched.forEach(([text, title, author], i) => {
      if (words.every((w) => text.includes(w)) || (key && (title.includes(key) || author.includes(key))))
        ids.push(data.books[i][ID]);
    });
    return pageOf(ids, pageNo, ids.length);
  }

  class Refusal extends Error {}

  function answer(path) {
    const url = new URL(path, 'http://export.invalid');
    const q = url.searchParams;
    const parsed = parseInt(q.get('page'), 10);
    const pageNo = clampPage(Number.isNaN(parsed) ? 1 : parsed);
    switch (url.pathname) {
      case '/api/search': {
        const text = q.get('q') || '';
        if (text.length > maxQuery) throw new Refusal(`ことばが ながすぎます。${maxQuery}もじまでに してね。`);
        return search(text, pageNo);
      }
      case '/api/class': {
        const c = q.get('c') || '';
        if (!/^[0-9e]$/.test(c)) throw new Refusal('その なかまは ありません。');
        const ids = data.classes[c] || [];
        return pageOf(ids, pageNo, ids.length);
      }
      case '/api/new':
        return pageOf(data.new.ids, pageNo, data.new.total);
      case '/api/popular':
        return pageOf(data.popular.ids, pageNo, data.popular.total, data.popular.times);
      case '/api/book': {
        const id = q.get('id') || '';
        if (!/^[0-9]{1,9}$/.test(id) || !rowOf.has(Number(id))) throw new Refusal('その 本は みつかりません。');
        return page(rowOf.get(Number(id)));
      }
      default:
        throw new Refusal('そのページは ありません。');
    }
  }

  // What app.js's getJson asks instead of fetch().
  window.soramiruOffline = (path) => {
    try {
      return Promise.resolve(answer(path));
    } catch (e) {
      return Promise.reject(e instanceof Refusal ? e : new Error('いま しらべられません。'));
    }
  };

  document.addEventListener('DOMContentLoaded', () => {
    const line = document.createElement('p');
    line.id = 'as-of';
    line.className = 'as-of';
    line.textContent = `${data.asOfText} の ようすです。いまは かわって いる ことも あります。`;
    document.querySelector('header').append(line);
  });
})();
