#!/usr/bin/env node
// Reads each message file named on the command line with postal-mime (the
// pinned version scripts/install-deps puts in its cache folder, whose
// node_modules is the first argument) and prints one JSON line per message:
// the subject, the text (null when the reader finds no text/plain), every
// attachment's file name and bytes (base64).
import { readFileSync } from 'node:fs';
import { pathToFileURL } from 'node:url';
import path from 'node:path';

const [modules, ...files] = process.argv.slice(2);
const { default: PostalMime } = await import(
  pathToFileURL(path.join(modules, 'postal-mime', 'dist', 'esm', 'postal-mime.js')).href);

for (const file of files) {
  const email = await PostalMime.parse(readFileSync(file));
  const attachments = (email.attachments || []).map((a) => ({
    filename: a.filename ?? null,
    content: Buffer.from(a.content).toString('base64'),
  }));
  process.stdout.write(JSON.stringify({
    subject: email.subject ?? null,
    text: email.text ?? null,
    attachments,
  }) + '\n');
}
