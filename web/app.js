// The page's script: grows one colony in the module (fennowort.js) and shows
// it as the window program does, with the window's mouse and keys, and the
// controls the window has not: a seed field, play, pause and step, fit, the
// counters as a survey's line, a link to the specimen and a PNG of the view.
//
// Also loaded by node (tests and the benchmark): the part that needs no page
// (the survey line, the links) is exported, and the page starts only where
// there is a document.
'use strict';

const Fennowort = (() => {
  const VIEW_WIDTH = 1800;
  const VIEW_HEIGHT = 1000;
  const SEED_MAX = 4294967295;
  // The most ticks a link may ask for: far beyond any colony's growth, and
  // still reached in minutes.
  const TICK_MAX = 100000000;
  const MIN_ZOOM = Math.fround(0.01);
  const MAX_ZOOM = 10000;
  const MAX_PAN = 1e9;
  const SURVEY_HEADER = 'seed,ticks,restarts,run,births,cells,width,height,hash,colours,symmetry,half,lz';

  // The module's functions that return unsigned 32-bit values come back
  // signed: these are read through `>>> 0`.
  function counters(m, h) {
    return {
      seed: m._fw_seed(h) >>> 0,
      ticks: m._fw_ticks(h),
      restarts: m._fw_restarts(h),
      run: m._fw_tick_count(h),
      births: m._fw_birth_count(h),
      cells: m._fw_cells(h) >>> 0,
      width: m._fw_width(h),
      height: m._fw_height(h),
      hash: m.UTF8ToString(m._fw_hash(h)),
      colours: m._fw_colours(h) >>> 0,
      symmetry: m._fw_symmetry(h) >>> 0,
      half: m._fw_half(h),
      lz: m._fw_lz(h) >>> 0,
    };
  }

  /// The line that `fennowort-sim --survey` writes for the specimen `h`.
  function surveyLine(m, h) {
    const c = counters(m, h);
    return [c.seed, c.ticks, c.restarts, c.run, c.births, c.cells, c.width, c.height, c.hash, c.colours,
      c.symmetry, c.half, c.lz].join(',');
  }

  // A float as the shortest text that reads back to the same single-precision
  // value.
  function floatText(value) {
    for (let digits = 1; digits < 10; ++digits) {
      const text = String(Number(value.toPrecision(digits)));
      if (Math.fround(Number(text)) === value) return text;
    }
    return String(value);
  }

  const WHOLE = /^[0-9]+$/;
  const NUMBER = /^[+-]?([0-9]+\.?[0-9]*|\.[0-9]+)(e[+-]?[0-9]+)?$/i;

  function wholeNumber(text, max) {
    if (!WHOLE.test(text)) return null;
    const value = Number(text);
    return Number.isSafeInteger(value) && value <= max ? value : null;
  }

  /// Reads a link's fragment, "seed=S&tick=T&view=Z,X,Y" (or view=fit) with
  /// keys=T1r,T2e for the restarts made by the r and e keys after T1 and T2
  /// ticks. Returns what it could read and one sentence for each part it
  /// could not, which is then left at its default.
  function parseFragment(fragment) {
    const link = { seed: null, tick: 0, view: null, keys: [], problems: [] };
    const text = fragment.replace(/^#/, '');
    if (text === '') return link;
    for (const part of text.split('&')) {
      if (part === '') continue;
      const at = part.indexOf('=');
      const name = at < 0 ? part : part.slice(0, at);
      let value = at < 0 ? '' : part.slice(at + 1);
      try {
        value = decodeURIComponent(value);
      } catch (e) {
        link.problems.push(`The link's ${name} is not readable text.`);
        continue;
      }
      if (name === 'seed') {
        const seed = wholeNumber(value, SEED_MAX);
        if (seed === null) link.problems.push(`The link's seed "${value}" is not a whole number from 0 to ${SEED_MAX}.`);
        else link.seed = seed;
      } else if (name === 'tick') {
        const tick = wholeNumber(value, TICK_MAX);
        if (tick === null) link.problems.push(`The link's tick "${value}" is not a whole number from 0 to ${TICK_MAX}.`);
        else link.tick = tick;
      } else if (name === 'view') {
        const view = parseView(value);
        if (view === null)
          link.problems.push(`The link's view "${value}" is neither "fit" nor zoom,panX,panY with a zoom from 0.01 to ` +
                             `${MAX_ZOOM} and pans within ${MAX_PAN} of 0.`);
        else link.view = view;
      } else if (name === 'keys') {
        const keys = parseKeys(value);
        if (keys === null)
          link.problems.push(`The link's keys "${value}" are not restarts such as 120r,300e (after how many ticks, ` +
                             `then r or e), in order.`);
        else link.keys = keys;
      } else {
        link.problems.push(`The link has "${name}", which this page does not know; it was left out.`);
      }
    }
    if (link.keys.length > 0 && link.keys[link.keys.length - 1].tick > link.tick) {
      link.problems.push(`The link's keys restart after tick ${link.tick}, where it ends; they were left out.`);
      link.keys = [];
    }
    return link;
  }

  function parseView(text) {
    if (text === 'fit') return { fit: true };
    const parts = text.split(',');
    if (parts.length !== 3 || !parts.every((p) => NUMBER.test(p))) return null;
    const [zoom, panX, panY] = parts.map((p) => Math.fround(Number(p)));
    if (!(zoom >= MIN_ZOOM && zoom <= MAX_ZOOM)) return null;
    if (!(Math.abs(panX) <= MAX_PAN && Math.abs(panY) <= MAX_PAN)) return null;
    return { fit: false, zoom, panX, panY };
  }

  function parseKeys(text) {
    if (text === '') return [];
    const keys = [];
    for (const item of text.split(',')) {
      const match = /^([0-9]+)([re])$/.exec(item);
      if (!match) return null;
      const tick = wholeNumber(match[1], TICK_MAX);
      if (tick === null || (keys.length > 0 && tick < keys[keys.length - 1].tick)) return null;
      keys.push({ tick, key: match[2] });
    }
    return keys;
  }

  /// The fragment of a specimen: its seed, its ticks since start-up, the
  /// restarts made by keys, and the view.
  function fragmentOf(seed, tick, keys, view) {
    let text = `#seed=${seed}&tick=${tick}`;
    if (keys.length > 0) text += '&keys=' + keys.map((k) => `${k.tick}${k.key}`).join(',');
    if (view.fit) text += '&view=fit';
    else text += `&view=${floatText(view.zoom)},${floatText(view.panX)},${floatText(view.panY)}`;
    return text;
  }

  return {
    VIEW_WIDTH, VIEW_HEIGHT, SEED_MAX, TICK_MAX, SURVEY_HEADER,
    counters, surveyLine, parseFragment, fragmentOf, floatText,
  };
})();

if (typeof module === 'object' && module.exports) module.exports = Fennowort;

// The page.
if (typeof document !== 'undefined') {
  (() => {
    const F = Fennowort;
    const $ = (id) => document.getElementById(id);
    const canvas = $('colony');
    const context = canvas.getContext('2d', { alpha: false });
    const reducedMotion = window.matchMedia && window.matchMedia('(prefers-reduced-motion: reduce)').matches;
    // A frame's share of ticks, so that drawing and the controls stay smooth.
    const TICK_BUDGET_MS = 10;
    // How far a zoom or pan button moves, in pixels of a drag.
    const BUTTON_DRAG = 25;

    let m = null;         // the module
    let h = 0;            // the specimen shown
    let keys = [];        // restarts made by the r and e keys: {tick, key}
    let fitted = false;   // the view is the fit of the colony, not moved since
    let playing = false;
    let target = null;    // the ticks a link asked for, while growing to them
    let dirty = true;     // the picture must be drawn again
    let lastTick = 0;     // when the last paced tick ran
    let tickTimes = [];   // when each tick of the last second ended
    let rate = 0;
    let lastStatus = 0;

    function say(text) {
      $('message').textContent = text;
    }
    function sayProblems(problems) {
      $('problem').textContent = problems.join(' ');
      $('problem').hidden = problems.length === 0;
    }

    function setPlaying(on) {
      playing = on;
      const button = $('play');
      button.textContent = on ? 'Pause' : 'Play';
      button.setAttribute('aria-pressed', on ? 'true' : 'false');
      lastTick = performance.now();
    }

    function runTicks(n) {
      for (let i = 0; i < n; ++i) {
        const restarted = m._fw_run(h, 1) >>> 0;
        if (restarted) console.log('Restarting simulation');
        tickTimes.push(performance.now());
      }
      // The view stays where the fit put it; the colony has moved on.
      if (n > 0) fitted = false;
      dirty = true;
    }

    // Grows `seed` afresh; with `link`, to its tick through its key restarts.
    function grow(seed, link) {
      if (h) m._fw_free(h);
      h = m._fw_new(seed);
      keys = [];
      tickTimes = [];
      $('seed').value = String(seed);
      $('seed').removeAttribute('aria-invalid');
      fitted = false;
      target = null;
      if (link) {
        target = { tick: link.tick, keys: link.keys.slice(), view: link.view };
        setPlaying(false);
        applyView(link.view);
      }
      dirty = true;
      status(true);
    }

    function applyView(view) {
      if (!view) return;
      if (view.fit) {
        m._fw_fit(h, F.VIEW_WIDTH, F.VIEW_HEIGHT);
        fitted = true;
      } else {
        m._fw_set_view(h, view.zoom, view.panX, view.panY);
        fitted = false;
      }
      dirty = true;
    }

    // Grows toward the link's tick for one frame's share of time.
    function growToTarget() {
      const start = performance.now();
      while (performance.now() - start < TICK_BUDGET_MS) {
        const done = m._fw_ticks(h);
        if (target.keys.length > 0 && target.keys[0].tick === done) {
          key(target.keys.shift().key);
          continue;
        }
        if (done >= target.tick) {
          applyView(target.view);
          target = null;
          say('');
          status(true);
          return;
        }
        const next = target.keys.length > 0 ? target.keys[0].tick : target.tick;
        m._fw_run(h, Math.min(next - done, 64));
      }
      say(`Growing to tick ${target.tick}: ${m._fw_ticks(h)} ticks so far.`);
      dirty = true;
    }

    // Runs the ticks that are due for this frame at the window's pace: at
    // speed 0 or below one tick every (1 - speed) * 5 ms, above 0 as many as
    // the frame's share allows.
    function play(now) {
      const pace = m._fw_pace_ms(h);
      const start = performance.now();
      if (pace > 0) {
        let due = Math.floor((now - lastTick) / pace);
        // A page that was in the background does not make up for lost time.
        if (due > 1000 / pace) {
          lastTick = now;
          due = 1;
        }
        while (due > 0 && performance.now() - start < TICK_BUDGET_MS) {
          runTicks(1);
          lastTick += pace;
          --due;
        }
        if (due > 0) lastTick = now;
      } else {
        do runTicks(1);
        while (performance.now() - start < TICK_BUDGET_MS);
      }
    }

    function draw() {
      const pointer = m._fw_draw(h, F.VIEW_WIDTH, F.VIEW_HEIGHT);
      const pixels = new Uint8ClampedArray(m.HEAPU8.buffer, pointer, F.VIEW_WIDTH * F.VIEW_HEIGHT * 4);
      context.putImageData(new ImageData(pixels, F.VIEW_WIDTH, F.VIEW_HEIGHT), 0, 0);
      dirty = false;
    }

    function currentView() {
      if (fitted) return { fit: true };
      return { fit: false, zoom: m._fw_zoom(h), panX: m._fw_pan_x(h), panY: m._fw_pan_y(h) };
    }

    // The counters, the text alternative of the picture and the link.
    function status(now) {
      const c = F.counters(m, h);
      $('tick').textContent = String(c.ticks);
      $('run').textContent = String(c.run);
      $('cells').textContent = String(c.cells);
      $('hash').textContent = c.hash;
      $('rate').textContent = String(rate);
      $('speed').textContent = String(m._fw_speed(h));
      $('line').textContent = F.SURVEY_HEADER + '\n' + F.surveyLine(m, h);
      canvas.setAttribute('aria-label', `The colony of seed ${c.seed} at tick ${c.ticks}: ${c.cells} cells, ` +
                                        `state hash ${c.hash}.`);
      const fragment = F.fragmentOf(c.seed, c.ticks, keys, currentView());
      $('link').setAttribute('href', fragment);
      lastStatus = now === true ? performance.now() : now;
    }

    function frame(now) {
      if (target) growToTarget();
      else if (playing) play(now);
      while (tickTimes.length > 0 && tickTimes[0] <= now - 1000) tickTimes.shift();
      rate = tickTimes.length;
      if (dirty) draw();
      if (now - lastStatus >= 250) status(now);
      requestAnimationFrame(frame);
    }

    // A key as the window takes it. r and e restart, and are kept for the link.
    function key(k) {
      const ticks = m._fw_ticks(h);
      m._fw_key(h, k.charCodeAt(0));
      if (k === 'r' || k === 'e') {
        keys.push({ tick: ticks, key: k });
        dirty = true;
      }
      status(true);
    }

    // The window's drags, from the mouse or from a button: GLUT's numbers,
    // which are also the browser's (0 left, 1 middle, 2 right).
    function pointOf(event) {
      const box = canvas.getBoundingClientRect();
      return [Math.round((event.clientX - box.left) * canvas.width / box.width),
              Math.round((event.clientY - box.top) * canvas.height / box.height)];
    }
    let held = 0;
    canvas.addEventListener('mousedown', (event) => {
      if (!h) return;
      event.preventDefault();
      const [x, y] = pointOf(event);
      m._fw_mouse_button(h, event.button, 0, x, y);
      held |= 1 << event.button;
    });
    window.addEventListener('mousemove', (event) => {
      if (!h || held === 0) return;
      const [x, y] = pointOf(event);
      m._fw_mouse_drag(h, x, y);
      if (held & 6) {
        fitted = false;
        dirty = true;
      }
    });
    window.addEventListener('mouseup', (event) => {
      if (!h || !(held & (1 << event.button))) return;
      const [x, y] = pointOf(event);
      m._fw_mouse_button(h, event.button, 1, x, y);
      held &= ~(1 << event.button);
      status(true);
    });
    canvas.addEventListener('contextmenu', (event) => event.preventDefault());

    function buttonDrag(button, dx, dy) {
      const x = F.VIEW_WIDTH / 2;
      const y = F.VIEW_HEIGHT / 2;
      m._fw_mouse_button(h, button, 0, x, y);
      m._fw_mouse_drag(h, x + dx, y + dy);
      m._fw_mouse_button(h, button, 1, x + dx, y + dy);
      fitted = false;
      dirty = true;
      status(true);
    }

    document.addEventListener('keydown', (event) => {
      if (!h || target || event.ctrlKey || event.metaKey || event.altKey) return;
      const field = event.target;
      if (field && (field.tagName === 'INPUT' || field.tagName === 'TEXTAREA')) return;
      if (event.key.length !== 1) return;
      // The window's keys; any other character is reported on the console as
      // the window does.
      if (event.key === 'r' || event.key === 'e' || event.key === '+' || event.key === '-') event.preventDefault();
      key(event.key);
    });

    $('controls').addEventListener('submit', (event) => {
      event.preventDefault();
      const text = $('seed').value.trim();
      const seed = /^[0-9]+$/.test(text) && Number(text) <= F.SEED_MAX ? Number(text) : null;
      if (seed === null) {
        $('seed').setAttribute('aria-invalid', 'true');
        say(`The seed "${text}" is not a whole number from 0 to ${F.SEED_MAX}.`);
        $('seed').focus();
        return;
      }
      sayProblems([]);
      say('');
      grow(seed, null);
      setPlaying(!reducedMotion);
    });
    $('play').addEventListener('click', () => { if (!target) setPlaying(!playing); });
    $('step').addEventListener('click', () => {
      if (target) return;
      setPlaying(false);
      runTicks(1);
      status(true);
    });
    $('fit').addEventListener('click', () => { applyView({ fit: true }); status(true); });
    $('zoom-in').addEventListener('click', () => buttonDrag(1, 0, -BUTTON_DRAG));
    $('zoom-out').addEventListener('click', () => buttonDrag(1, 0, BUTTON_DRAG));
    $('pan-left').addEventListener('click', () => buttonDrag(2, -BUTTON_DRAG, 0));
    $('pan-right').addEventListener('click', () => buttonDrag(2, BUTTON_DRAG, 0));
    $('pan-up').addEventListener('click', () => buttonDrag(2, 0, -BUTTON_DRAG));
    $('pan-down').addEventListener('click', () => buttonDrag(2, 0, BUTTON_DRAG));
    $('slower').addEventListener('click', () => key('-'));
    $('faster').addEventListener('click', () => key('+'));
    $('same-genome').addEventListener('click', () => key('e'));
    $('new-genome').addEventListener('click', () => key('r'));
    $('link').addEventListener('click', (event) => {
      event.preventDefault();
      status(true);
      const fragment = $('link').getAttribute('href');
      history.replaceState(null, '', fragment);
      say('This page\'s address now links to this specimen: ' + location.href);
    });
    $('save').addEventListener('click', () => {
      const c = F.counters(m, h);
      canvas.toBlob((blob) => {
        const a = document.createElement('a');
        a.href = URL.createObjectURL(blob);
        a.download = `fennowort-seed-${c.seed}-tick-${c.ticks}.png`;
        a.click();
        setTimeout(() => URL.revokeObjectURL(a.href), 1000);
      }, 'image/png');
    });

    // A specimen link, at load and whenever the fragment changes.
    function openFragment() {
      const link = F.parseFragment(location.hash);
      sayProblems(link.problems);
      if (link.seed === null && location.hash.replace(/^#/, '') === '') {
        // As the window: a seed from the clock, growing at once.
        grow(Math.floor(Date.now() / 1000) >>> 0, null);
        setPlaying(!reducedMotion);
        return;
      }
      const seed = link.seed !== null ? link.seed : Math.floor(Date.now() / 1000) >>> 0;
      grow(seed, link);
    }
    window.addEventListener('hashchange', openFragment);

    createFennowort().then((module) => {
      m = module;
      openFragment();
      for (const control of document.querySelectorAll('#controls button, #controls input')) control.disabled = false;
      requestAnimationFrame(frame);
    }, (error) => {
      say('The colony cannot run in this browser: ' + error);
    });
  })();
}
