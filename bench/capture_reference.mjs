// The reference reader of the capture benchmark: the current zxing-cpp release, compiled to
// WebAssembly (the npm package zxing-wasm), run on the benchmark's frames. Reads every PGM file
// of a folder, in name order, and prints one line per file: its name, then the text of each
// QR code found, separated by tabs. Only QR codes are looked for; every other option is the
// library's default (tryHarder, tryRotate, tryInvert, tryDownscale).
//
//   node capture_reference.mjs MODULE_FOLDER FRAMES_FOLDER
//
// MODULE_FOLDER holds node_modules/zxing-wasm (installed by scripts/bench.sh).

import fs from "node:fs";
import path from "node:path";
import { pathToFileURL } from "node:url";

const [moduleFolder, framesFolder] = process.argv.slice(2);
const pkg = path.join(moduleFolder, "node_modules", "zxing-wasm");
const zxing = await import(pathToFileURL(path.join(pkg, "dist", "es", "reader", "index.js")).href);
// The module's binary from the installed package, never fetched.
zxing.prepareZXingModule({
  overrides: { wasmBinary: fs.readFileSync(path.join(pkg, "dist", "reader", "zxing_reader.wasm")) },
  fireImmediately: true,
});

// A binary PGM (P5, 8 bits) as RGBA pixels.
function readPgm(file) {
  const bytes = fs.readFileSync(file);
  const fields = [];
  let i = 0;
  while (fields.length < 4) {
    while (/\s/.test(String.fromCharCode(bytes[i]))) i++;
    let start = i;
    while (!/\s/.test(String.fromCharCode(bytes[i]))) i++;
    fields.push(bytes.toString("latin1", start, i));
  }
  i++;  // the one white-space byte before the pixels
  const [magic, w, h] = [fields[0], Number(fields[1]), Number(fields[2])];
  if (magic !== "P5") throw new Error(`${file}: not a binary PGM`);
  const rgba = new Uint8ClampedArray(w * h * 4);
  for (let p = 0; p < w * h; p++) {
    const v = bytes[i + p];
    rgba[4 * p] = rgba[4 * p + 1] = rgba[4 * p + 2] = v;
    rgba[4 * p + 3] = 255;
  }
  return { data: rgba, width: w, height: h };
}

const clean = (text) => text.replace(/[\t\n\r]/g, " ");
for (const name of fs.readdirSync(framesFolder).filter((n) => n.endsWith(".pgm")).sort()) {
  const results = await zxing.readBarcodes(readPgm(path.join(framesFolder, name)), { formats: ["QRCode"] });
  const texts = results.filter((r) => r.isValid).map((r) => clean(r.text));
  process.stdout.write([name, ...texts].join("\t") + "\n");
}
