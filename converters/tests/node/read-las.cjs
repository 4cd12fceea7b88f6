'use strict';
// Reads a LAS file with @loaders.gl/las and prints what the converter's tests
// compare: the header's counts, scale, offset and bounds, then one line per
// point "X Y Z R G B" with the scaled integer coordinates.
//
// Usage: node read-las.cjs <folder holding node_modules> <file.las>

const fs = require('fs');
const path = require('path');
const { createRequire } = require('module');

async function main() {
  const [deps, file] = process.argv.slice(2);
  if (!deps || !file) throw new Error('usage: node read-las.cjs <deps folder> <file.las>');
  const requireDeps = createRequire(path.join(path.resolve(deps), 'package.json'));
  const { parse } = requireDeps('@loaders.gl/core');
  const { LASLoader } = requireDeps('@loaders.gl/las');

  const bytes = fs.readFileSync(file);
  const buffer = bytes.buffer.slice(bytes.byteOffset, bytes.byteOffset + bytes.byteLength);
  const mesh = await parse(buffer, LASLoader, { worker: false, las: { fp64: true, colorDepth: 8 } });
  const h = mesh.loaderData;
  const out = [];
  out.push(`count ${h.pointsCount}`);
  out.push(`format ${h.pointsFormatId} ${h.pointsStructSize} ${h.pointsOffset}`);
  out.push(`scale ${h.scale.join(' ')}`);
  out.push(`offset ${h.offset.join(' ')}`);
  out.push(`mins ${h.mins.join(' ')}`);
  out.push(`maxs ${h.maxs.join(' ')}`);
  const positions = mesh.attributes.POSITION.value;
  const colours = mesh.attributes.COLOR_0 ? mesh.attributes.COLOR_0.value : null;
  for (let i = 0; i < h.pointsCount; ++i) {
    const xyz = [0, 1, 2].map((a) => Math.round((positions[3 * i + a] - h.offset[a]) / h.scale[a]));
    const rgb = colours ? [colours[4 * i], colours[4 * i + 1], colours[4 * i + 2]] : [0, 0, 0];
    out.push(`${xyz.join(' ')} ${rgb.join(' ')}`);
  }
  process.stdout.write(out.join('\n') + '\n');
}

main().catch((e) => {
  process.stderr.write(`read-las: ${e && e.stack ? e.stack : e}\n`);
  process.exit(1);
});
