// How the entry (node.js, browser.js) loads the module: set once by it, before any use.
export let loader = null;

export function setLoader(load) {
  loader = load;
}
