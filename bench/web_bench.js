// The browser's module under node (V8, the engine of chromium): ticks per
// second of one seed from start-up, and the milliseconds to draw the grown
// colony into an 1800 x 1000 RGBA frame at the start-up view and fitted.
//   node web_bench.js PAGE_DIR SEED TICKS
'use strict';
const path = require('path');
const [pageDir, seed, ticks] = process.argv.slice(2);
const createFennowort = require(path.resolve(pageDir, 'fennowort.js'));

function median(values) {
  const sorted = values.slice().sort((a, b) => a - b);
  return sorted[Math.floor(sorted.length / 2)];
}

createFennowort().then((m) => {
  const rates = [];
  let h = 0;
  for (let round = 0; round < 3; ++round) {
    if (h) m._fw_free(h);
    h = m._fw_new(Number(seed));
    const start = process.hrtime.bigint();
    m._fw_run(h, Number(ticks));
    rates.push(Number(ticks) / (Number(process.hrtime.bigint() - start) / 1e9));
  }
  const frames = {};
  for (const view of ['start-up', 'fit']) {
    if (view === 'fit') m._fw_fit(h, 1800, 1000);
    const times = [];
    for (let i = 0; i < 30; ++i) {
      const start = process.hrtime.bigint();
      m._fw_draw(h, 1800, 1000);
      times.push(Number(process.hrtime.bigint() - start) / 1e6);
    }
    frames[view] = median(times);
  }
  console.log(`module: seed ${seed}, ${ticks} ticks: ${median(rates).toFixed(1)} ticks/s (median of 3); ` +
              `${m._fw_cells(h) >>> 0} cells; an 1800 x 1000 frame: ${frames['start-up'].toFixed(2)} ms at the ` +
              `start-up view, ${frames.fit.toFixed(2)} ms fitted (medians of 30)`);
});
