// The npm package's side of bench/wasm_bench.sh: generates an instance's text (dropped as it
// comes) or verifies a file read as a stream, and prints the seconds it took and the module's
// memory after it.
// Usage: node wasm_bench.mjs PACKAGE_DIR text TYPE N INSTANCE | verify FILE
import { createReadStream } from 'node:fs';
import { basename, join } from 'node:path';

const [pkg, what, ...args] = process.argv.slice(2);
const ig = await import(join(pkg, 'node.js'));
await ig.init();
const t0 = performance.now();
let result;
if (what === 'text') {
  let bytes = 0;
  for await (const c of ig.text(args[0], Number(args[1]), Number(args[2]))) bytes += c.length;
  result = `${bytes} bytes`;
} else {
  const v = await ig.verify(createReadStream(args[0], { highWaterMark: 1 << 20 }), { name: basename(args[0]) });
  result = v.message;
}
const seconds = (performance.now() - t0) / 1000;
console.log(JSON.stringify({ seconds, memory: ig.memoryBytes(), result }));
