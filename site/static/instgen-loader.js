// The instgen package's browser entry, ready to call: the pages import it from here, so that
// the path of the package inside the site is written once.
import * as instgen from './instgen/browser.js';

export const ready = (async () => {
  await instgen.init();
  return instgen;
})();
