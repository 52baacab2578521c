#!/usr/bin/env node
// Checks Tarvex's Japanese conversions against the WHATWG decoders that
// browsers and their mail readers use (Node's built-in TextDecoder).
//
// Input file, one code page 932 character a line (hex):
//   <cp932> <iso-2022-jp written, or "-" when refused> <cp932 read back, or "-">
// A character that is written must decode (iso-2022-jp) to the text that
// its cp932 bytes decode to (shift_jis), half-width katakana to their
// full-width forms; reading the written text back must give cp932 bytes of
// the same text. A refused one must be a character no ISO-2022-JP reader
// could get: the user-defined area (private use), an ESC, SO or SI, or
// 0x80 (U+0080, which ISO-2022-JP cannot carry).
// Prints "FAIL ..." lines and a last line "CHECKED <count>".
'use strict';
const fs = require('fs');

const sjis = new TextDecoder('shift_jis');
const jis = new TextDecoder('iso-2022-jp');
const bytes = (hex) => Buffer.from(hex, 'hex');

// The full-width form a half-width katakana reads as: its compatibility
// decomposition, with the sound marks as the spacing ones.
function fullWidth(text) {
  return [...text].map((ch) => {
    const cp = ch.codePointAt(0);
    if (cp < 0xFF61 || cp > 0xFF9F) return ch;
    if (cp === 0xFF9E) return '\u309B';
    if (cp === 0xFF9F) return '\u309C';
    return ch.normalize('NFKC');
  }).join('');
}

// ASCII bytes read as themselves (WHATWG); Node's ICU-based shift_jis
// decoder swaps 0x1A, 0x1C and 0x7F, a quirk of its IBM table.
function readCp932(hex) {
  if (hex.length === 2 && parseInt(hex, 16) < 0x80) return String.fromCharCode(parseInt(hex, 16));
  return sjis.decode(bytes(hex));
}

let checked = 0;
const out = [];
for (const line of fs.readFileSync(process.argv[2], 'utf8').split('\n')) {
  if (line === '') continue;
  const [cp932, written, back] = line.split(' ');
  const text = readCp932(cp932);
  ++checked;
  // Pairs that hold no character must not be written either.
  if (text.includes('\uFFFD')) {
    if (written !== '-') out.push(`FAIL ${cp932} is no character but was written as ${written}`);
    continue;
  }
  if (written === '-') {
    const cp = text.codePointAt(0);
    const privateUse = text.length === 1 && cp >= 0xE000 && cp <= 0xF8FF;
    if (!privateUse && !['\x1b', '\x0e', '\x0f', '\x80'].includes(text)) out.push(`FAIL ${cp932} refused but reads as U+${cp.toString(16)}`);
    continue;
  }
  const expected = fullWidth(text);
  const got = jis.decode(bytes(written));
  if (got !== expected) {
    out.push(`FAIL ${cp932} written ${written} reads as ${JSON.stringify(got)}, not ${JSON.stringify(expected)}`);
    continue;
  }
  const again = back === '-' ? null : readCp932(back);
  if (again !== expected) out.push(`FAIL ${cp932} read back as ${back} = ${JSON.stringify(again)}`);
}
out.push(`CHECKED ${checked}`);
process.stdout.write(out.join('\n') + '\n');
