#!/usr/bin/env node
// Decodes texts as WHATWG readers do (Node's TextDecoder). Each line of the
// file named by the argument is "<label> <hex>"; each output line the UTF-8
// hex of the text. Labels:
// iso-2022-jp, iso-2022-jp+flowed-delsp (decoded, then the soft breaks of
// format=flowed; delsp=yes undone, in that order, as readers do), shift_jis,
// and shift_jis-full (half-width katakana as the full-width forms an
// ISO-2022-JP text carries them in). Line ends are LF.
'use strict';
// RFC 3676 with delsp=yes: a line ending in a blank (but "-- ") joins the
// next without that blank; one leading blank (stuffing) goes.
function unflow(text) {
  const out = [];
  let current = '';
  for (let line of text.split('\n')) {
    if (line.startsWith(' ')) line = line.slice(1);
    if (line.endsWith(' ') && line !== '-- ') {
      current += line.slice(0, -1);
      continue;
    }
    out.push(current + line);
    current = '';
  }
  if (current !== '') out.push(current);
  return out.join('\n');
}

const lines = require('fs').readFileSync(process.argv[2], 'utf8').split('\n').filter((l) => l !== '');
const out = lines.map((line) => {
  const [label, hex = ''] = line.split(' ');
  const bytes = Buffer.from(hex, 'hex');
  let text;
  if (label.startsWith('iso-2022-jp')) {
    text = new TextDecoder('iso-2022-jp').decode(bytes);
    if (label === 'iso-2022-jp+flowed-delsp') text = unflow(text);
  } else {
    // ASCII as itself: Node's shift_jis swaps 0x1A, 0x1C and 0x7F.
    text = '';
    let run = [];
    const flush = () => {
      if (run.length) text += new TextDecoder('shift_jis').decode(Buffer.from(run));
      run = [];
    };
    for (let i = 0; i < bytes.length; ++i) {
      const b = bytes[i];
      const lead = (b >= 0x81 && b <= 0x9f) || (b >= 0xe0 && b <= 0xfc);
      if (b < 0x80) {
        flush();
        text += String.fromCharCode(b);
      } else {
        run.push(b);
        if (lead && i + 1 < bytes.length) run.push(bytes[++i]);
      }
    }
    flush();
    if (label === 'shift_jis-full') {
      text = [...text].map((ch) => {
        const cp = ch.codePointAt(0);
        if (cp < 0xff61 || cp > 0xff9f) return ch;
        if (cp === 0xff9e) return '\u309b';
        if (cp === 0xff9f) return '\u309c';
        return ch.normalize('NFKC');
      }).join('');
    }
  }
  return Buffer.from(text, 'utf8').toString('hex');
});
process.stdout.write(out.join('\n') + '\n');
