// The instgen package's browser entry, ready to call: the pages import it from here, so that
// the path of the package inside the site is written once.
import * as instgen from './instgen/index.js';

export const ready = (async () => {
  if (typeof instgen.init === 'function') await instgen.init();
  return instgen;
})();
