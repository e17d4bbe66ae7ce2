// SPDX-License-Identifier: GPL-3.0-or-later
// node bench-peers.mjs CORPUS_DIR [NAME...]: full parses of every song by public JavaScript LRC
// parsers. Every file is read first; 3 warm-up passes, then the median of 5 timed passes, as the
// project's bench_lrc does. One line per parser: name, ms, MB/s, entries.
import fs from 'node:fs';
import path from 'node:path';
import { parse as clrcParse } from 'clrc';
import { Lrc } from 'lrc-kit';
import { Lyrics } from 'paroles';

const dir = path.join(process.argv[2] ?? '/tmp/lrc-corpus', 'songs');
const only = process.argv.slice(3);
const texts = fs.readdirSync(dir).filter((f) => f.endsWith('.lrc')).sort().map((f) => fs.readFileSync(path.join(dir, f), 'utf8'));
const bytes = texts.reduce((n, t) => n + Buffer.byteLength(t), 0);

const parsers = {
  // Timed entries: every time tag expanded, blank timed lines kept.
  clrc: (t) => clrcParse(t).filter((l) => l.type === 'lyric').length,
  'lrc-kit': (t) => Lrc.parse(t).lyrics.length,
  paroles: (t) => new Lyrics(t).lines.length,
};

function median(pass) {
  let count = 0;
  for (let i = 0; i < 3; i++) count = pass();
  const times = [];
  for (let i = 0; i < 5; i++) {
    const start = process.hrtime.bigint();
    count = pass();
    times.push(Number(process.hrtime.bigint() - start) / 1e9);
  }
  times.sort((a, b) => a - b);
  return [times[2], count];
}

for (const [name, parse] of Object.entries(parsers)) {
  if (only.length && !only.includes(name)) continue;
  const [secs, count] = median(() => texts.reduce((n, t) => n + parse(t), 0));
  console.log(`${name.padEnd(10)} ${(secs * 1e3).toFixed(2).padStart(9)} ms ${(bytes / secs / 1e6).toFixed(1).padStart(8)} MB/s  ${count} entries`);
}
