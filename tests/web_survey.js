// A survey through the browser's module under node, written as
// `fennowort-sim --survey FIRST-LAST --ticks TICKS` writes it: the header,
// then one line a seed.
//   node web_survey.js PAGE_DIR FIRST LAST TICKS
'use strict';
const path = require('path');
const [pageDir, first, last, ticks] = process.argv.slice(2);
const createFennowort = require(path.resolve(pageDir, 'fennowort.js'));
const F = require(path.resolve(pageDir, 'app.js'));

createFennowort().then((m) => {
  const lines = [F.SURVEY_HEADER];
  for (let seed = Number(first); seed <= Number(last); ++seed) {
    const h = m._fw_new(seed);
    m._fw_run(h, Number(ticks));
    lines.push(F.surveyLine(m, h));
    m._fw_free(h);
  }
  process.stdout.write(lines.join('\n') + '\n');
});
