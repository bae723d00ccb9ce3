// The package in a browser: the module's .wasm fetched from beside this file.
import createInstgen from './instgen_wasm.mjs';
import { setLoader } from './loader.js';

setLoader(() => createInstgen({ locateFile: (file) => new URL(file, import.meta.url).href }));

export * from './instgen.js';
