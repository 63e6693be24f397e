"""The report of a small real survey, opened in headless Chromium through
chromedriver: no console error, every image decoded, every link with a
target, the galleries the CSV's top seeds by each measure with its numbers and
each colony shown once, the common endings the CSV's groups of equal hashes, a
card's command repeating its seed's summary line, no accessibility violation
(axe-core), the Tab order the page's order, no horizontal scroll from 420 to
2,560 pixels; screenshots of the whole page are kept.

    report_browser_test.py SIM SURVEY.CSV REPORT_DIR SCREENSHOT.png AXE.JS
"""
import collections
import csv
import fractions
import os
import subprocess
import sys
import tempfile

from selenium import webdriver
from selenium.webdriver.chrome.service import Service
from selenium.webdriver.common.action_chains import ActionChains
from selenium.webdriver.common.by import By
from selenium.webdriver.common.keys import Keys

SIM, SURVEY, REPORT, SCREENSHOT, AXE = sys.argv[1:6]
FILLED_MIN_CELLS = 1000

failures = []


def check(condition, what):
    if not condition:
        failures.append(what)
        print("FAIL: " + what, file=sys.stderr)


with open(SURVEY, newline="") as f:
    rows = [{k: (v if k == "hash" else int(v)) for k, v in row.items()} for row in csv.DictReader(f)]


def top(key, keep=lambda r: True):
    return [r for r in sorted(filter(keep, rows), key=key)]


def large(r):
    return r["cells"] >= FILLED_MIN_CELLS


def diverse(n=12):
    """Farthest-point sampling over the signatures, as the page describes it."""
    def tenths(part, whole):
        return 0 if whole == 0 else min(10, 10 * part // whole)

    def signature(r):
        box, cells = max(1, r["width"] * r["height"]), max(1, r["cells"])
        return (r["cells"].bit_length(), min(10, r["symmetry"] // 100), tenths(r["cells"], box),
                tenths(r["colours"], cells), tenths(r["half"], r["run"]) if r["run"] > 0 else 0,
                tenths(r["lz"], box), tenths(min(r["width"], r["height"]), max(r["width"], r["height"])))

    def rank(r):
        return (-r["cells"], r["seed"])

    pool = {}
    for r in rows:
        s = signature(r)
        if s not in pool or rank(r) < rank(pool[s]):
            pool[s] = r
    assert len(pool) <= 4096, "more signatures than the page's pool keeps"
    entries = list(pool.items())
    nearest = [float("inf")] * len(entries)
    chosen = []
    at = min(range(len(entries)), key=lambda i: rank(entries[i][1]))
    while len(chosen) < n:
        chosen.append(entries[at][1])
        for i, (s, _) in enumerate(entries):
            nearest[i] = min(nearest[i], sum((a - b) ** 2 for a, b in zip(s, entries[at][0])))
        at = max(range(len(entries)), key=lambda i: (nearest[i], -rank(entries[i][1])[0], -entries[i][1]["seed"]))
        if nearest[at] == 0:
            break
    return chosen


# The galleries' orders as the page states them.
expected = {
    "largest": top(lambda r: (-r["cells"], r["seed"])),
    "colours": top(lambda r: (-r["colours"], -r["cells"], r["seed"])),
    "filled": top(lambda r: (-fractions.Fraction(r["cells"], r["width"] * r["height"]), -r["cells"], r["seed"]), large),
    "symmetric": top(lambda r: (-r["symmetry"], -r["cells"], r["seed"]), large),
    "intricate": top(lambda r: (-r["lz"], -r["cells"], r["seed"]), large),
    "growing": top(lambda r: (-fractions.Fraction(r["half"], r["run"]), -r["cells"], r["seed"]),
                   lambda r: large(r) and r["run"] > 0),
    "diverse": diverse(),
}

options = webdriver.ChromeOptions()
options.binary_location = "/usr/bin/chromium"
for flag in ("--headless=new", "--disable-gpu", "--disable-dev-shm-usage", "--disable-background-networking",
             "--no-first-run", "--window-size=1440,1000"):
    options.add_argument(flag)
if os.geteuid() == 0:
    # Chromium's sandbox refuses to run as root.
    options.add_argument("--no-sandbox")
options.set_capability("goog:loggingPrefs", {"browser": "ALL"})
driver = webdriver.Chrome(service=Service("/usr/bin/chromedriver"), options=options)
try:
    driver.get("file://" + os.path.abspath(os.path.join(REPORT, "index.html")))

    errors = [entry for entry in driver.get_log("browser") if entry["level"] == "SEVERE"]
    check(not errors, "console errors: %s" % errors)

    # The audit: axe-core's rules, every one passed, in the light scheme and
    # then in the dark one with reduced motion, which the page follows.
    driver.set_script_timeout(120)

    def audit(scheme):
        driver.execute_script(open(AXE).read())
        found = driver.execute_async_script(
            "const done = arguments[arguments.length - 1]; axe.run(document).then(done, e => done({error: String(e)}))")
        check("error" not in found, "axe-core failed (%s): %s" % (scheme, found.get("error")))
        for violation in found.get("violations", []):
            check(False, "axe-core, %s: %s (%s): %s" % (scheme, violation["id"], violation["impact"],
                                                       [node["target"] for node in violation["nodes"]][:5]))
        check(len(found.get("passes", [])) > 20, "axe-core passed only %d rules" % len(found.get("passes", [])))

    audit("light")
    light = driver.execute_script("return getComputedStyle(document.body).backgroundColor")
    driver.execute_cdp_cmd("Emulation.setEmulatedMedia", {"features": [
        {"name": "prefers-color-scheme", "value": "dark"}, {"name": "prefers-reduced-motion", "value": "reduce"}]})
    driver.refresh()
    dark, scrolling = driver.execute_script(
        "return [getComputedStyle(document.body).backgroundColor, getComputedStyle(document.documentElement).scrollBehavior]")
    check(dark != light and scrolling == "auto", "the dark, still scheme is not followed: %s %s" % (dark, scrolling))
    audit("dark")
    driver.execute_cdp_cmd("Emulation.setEmulatedMedia", {"features": []})
    driver.refresh()

    images = driver.execute_script(
        "return Array.from(document.images).map(i => [i.getAttribute('src'), i.complete && i.naturalWidth > 0])")
    check(len(images) > 0, "the page shows no image")
    check(all(decoded for _, decoded in images), "images not decoded: %s" % [s for s, d in images if not d])

    # Every link of the page goes to a place on it, to a specimen on the
    # browser page beside it, or to the survey's CSV.
    targets = driver.execute_script(
        "return Array.from(document.querySelectorAll('a')).map(a => a.getAttribute('href'))")
    grow_links = [t for t in targets if t.startswith("grow.html#")]
    csv_links = [t for t in targets if not t.startswith("#") and t not in grow_links]
    check(targets and all(driver.find_elements(By.ID, t[1:]) for t in targets if t.startswith("#")),
          "links without a target: %s" % [t for t in targets if t.startswith("#")][:3])
    check(not grow_links or os.path.exists(os.path.join(REPORT, "grow.html")), "no grow.html beside the report")
    check(csv_links and all(os.path.exists(os.path.join(REPORT, t)) and os.path.samefile(os.path.join(REPORT, t), SURVEY)
                            for t in csv_links),
          "links that are not the survey's CSV: %s" % csv_links)

    # The Tab key visits the links in the page's order, from the contents on.
    focusable = driver.execute_script(
        "return Array.from(document.querySelectorAll('a[href], [tabindex]:not([tabindex=\"-1\"])'))")
    body = driver.find_element(By.TAG_NAME, "body")
    visited = []
    for _ in range(min(40, len(focusable))):
        ActionChains(driver).send_keys(Keys.TAB).perform()
        visited.append(driver.switch_to.active_element)
    check(visited == focusable[:len(visited)], "the Tab order is not the page's order")
    check(driver.execute_script("return document.querySelector('nav a') === arguments[0]", visited[0]),
          "the first Tab does not reach the contents")

    # The common endings: the groups of equal hashes, with their seeds.
    groups = collections.defaultdict(list)
    for r in rows:
        groups[r["hash"]].append(r["seed"])
    shared = {h: seeds for h, seeds in groups.items() if len(seeds) > 1}
    listed = {row.get_attribute("data-hash"): row.find_element(By.CSS_SELECTOR, ".seed-list").text
              for row in driver.find_elements(By.CSS_SELECTOR, "table.same tr[data-hash]")}
    check(listed == {h: ", ".join(map(str, seeds)) for h, seeds in shared.items()},
          "the identical colonies listed %s, the CSV's %s" % (listed, shared))
    check(bool(shared) or driver.find_elements(By.CSS_SELECTOR, "p.same-none"), "no word on identical colonies")

    # Each colony once in full; every later card of it says where it is.
    full = [c.get_attribute("data-seed") for c in driver.find_elements(By.CSS_SELECTOR, "article.card:not(.repeat)")]
    check(len(full) == len(set(full)), "colonies shown in full twice: %s" %
          [s for s, n in collections.Counter(full).items() if n > 1])
    for repeat in driver.find_elements(By.CSS_SELECTOR, "article.card.repeat"):
        first = repeat.get_attribute("data-shown-in")
        link = repeat.find_element(By.CSS_SELECTOR, ".elsewhere a").get_attribute("href")
        shown = driver.find_elements(By.ID, first)
        check(link.endswith("#" + first) and shown and
              shown[0].get_attribute("data-seed") == repeat.get_attribute("data-seed") and
              "repeat" not in shown[0].get_attribute("class"),
              "seed %s's repeated card does not point to its card" % repeat.get_attribute("data-seed"))

    for name, order in expected.items():
        cards = driver.find_elements(By.CSS_SELECTOR, "section[data-gallery='%s'] article.card" % name)
        check(len(cards) == min(12, len(order)), "%s: %d cards, wanted %d" % (name, len(cards), min(12, len(order))))
        for card, row in zip(cards, order):
            seed = row["seed"]
            check(card.get_attribute("data-seed") == str(seed),
                  "%s: card of seed %s where the CSV has %d" % (name, card.get_attribute("data-seed"), seed))
            shown = {field: card.find_element(By.CSS_SELECTOR, "." + field).text
                     for field in ("cells", "colours", "restarts", "size", "symmetry", "half", "lz", "hash")}
            wanted = {"cells": f"{row['cells']:,}", "colours": f"{row['colours']:,}",
                      "restarts": f"{row['restarts']:,}", "size": f"{row['width']} × {row['height']}",
                      "symmetry": f"{row['symmetry']} / 1000", "half": f"tick {row['half']}", "lz": f"{row['lz']:,}",
                      "hash": row["hash"]}
            check(shown == wanted, "%s: seed %d shows %s, the CSV %s" % (name, seed, shown, wanted))

    # The first card's command, run as printed, repeats its seed's summary line.
    card = driver.find_element(By.CSS_SELECTOR, "article.card:not(.repeat)")
    row = next(r for r in rows if str(r["seed"]) == card.get_attribute("data-seed"))
    words = card.find_element(By.CSS_SELECTOR, ".command.png").text.split()
    check(words[0] == "fennowort-sim", "the command is not fennowort-sim's: %s" % words)
    with tempfile.TemporaryDirectory() as folder:
        words = [SIM] + [os.path.join(folder, w) if w.endswith(".png") else w for w in words[1:]]
        run = subprocess.run(words, capture_output=True, text=True, check=False)
    summary = "ticks %d run %d births %d cells %d" % (row["ticks"], row["run"], row["births"], row["cells"])
    check(run.returncode == 0 and run.stdout.strip().splitlines()[-1:] == [summary],
          "%s printed %r, wanted %r" % (words, run.stdout, summary))

    # No horizontal scroll from a narrow window to a wide one; a screenshot of
    # the whole page at each width.
    for width in (420, 1400, 2560):
        driver.set_window_size(width, 1000)
        height = driver.execute_script("return document.documentElement.scrollHeight")
        driver.set_window_size(width, min(height, 16000))
        driver.execute_script("window.scrollTo({top: 0, behavior: 'instant'})")
        overflow = driver.execute_script(
            "return document.documentElement.scrollWidth - document.documentElement.clientWidth")
        check(overflow <= 0, "at %d pixels the page scrolls %d pixels sideways" % (width, overflow))
        check(driver.save_screenshot(SCREENSHOT.replace(".png", "-%d.png" % width)), "no screenshot at %d" % width)
    height = driver.execute_script("return document.documentElement.scrollHeight")
    driver.set_window_size(1440, height)
    driver.execute_script("window.scrollTo({top: 0, behavior: 'instant'})")
    check(driver.save_screenshot(SCREENSHOT), "no screenshot")
finally:
    driver.quit()

if failures:
    sys.exit(1)
print("report page checked in Chromium; screenshot in " + SCREENSHOT)
