// What the browser tests and the browser benchmark share: the static server the docs name,
// and the system's browsers launched headless with downloads saved into a given folder.
import {spawn} from 'node:child_process';
import {createRequire} from 'node:module';
import {join} from 'node:path';

export const puppeteer = () => {
  const npm = process.env.INSTGEN_SITE_NPM;
  if (!npm) throw new Error('INSTGEN_SITE_NPM (the folder of site/package.json\'s packages) is not set');
  return createRequire(join(npm, 'package.json'))('puppeteer-core');
};

// python3 -m http.server over `folder` on a port of its choosing: {origin, stop}.
export async function serve(folder) {
  const server = spawn('/usr/bin/python3', ['-u', '-m', 'http.server', '0', '--bind', '127.0.0.1', '--directory', folder],
    {stdio: ['ignore', 'pipe', 'ignore']});
  const origin = await new Promise((resolve, reject) => {
    let out = '';
    server.stdout.on('data', (data) => {
      out += data;
      const m = out.match(/port (\d+)/);
      if (m) resolve(`http://127.0.0.1:${m[1]}`);
    });
    server.on('exit', (code) => reject(new Error(`http.server exited with ${code}`)));
  });
  return {origin, stop: () => server.kill()};
}

// Launch options of each browser, saving downloads into `downloads` without asking.
export const browsers = [
  {name: 'chromium', launch: (downloads) => ({browser: 'chrome', executablePath: process.env.CHROMIUM || '/usr/bin/chromium',
    args: ['--no-sandbox', '--disable-gpu'], downloadBehavior: {policy: 'allow', downloadPath: downloads}})},
  {name: 'firefox', launch: (downloads) => ({browser: 'firefox', executablePath: process.env.FIREFOX || '/usr/bin/firefox-esr',
    extraPrefsFirefox: {
      'browser.download.dir': downloads, 'browser.download.folderList': 2, 'browser.download.useDownloadDir': true,
      'browser.download.always_ask_before_handling_new_types': false,
      'browser.helperApps.neverAsk.saveToDisk': 'application/octet-stream',
      'browser.download.manager.showWhenStarting': false,
    }})},
];
