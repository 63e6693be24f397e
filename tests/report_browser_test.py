"""The report of a small real survey, opened in headless Chromium through
chromedriver: no console error, every image decoded, the cards are the CSV's
top seeds with its numbers, a card's command repeats its seed's summary line,
and a screenshot of the whole page is kept.

    report_browser_test.py SIM SURVEY.CSV REPORT_DIR SCREENSHOT.png
"""
import csv
import os
import subprocess
import sys
import tempfile

from selenium import webdriver
from selenium.webdriver.chrome.service import Service
from selenium.webdriver.common.by import By

SIM, SURVEY, REPORT, SCREENSHOT = sys.argv[1:5]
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


# The galleries' orders as the page states them.
expected = {
    "largest": top(lambda r: (-r["cells"], r["seed"])),
    "colours": top(lambda r: (-r["colours"], -r["cells"], r["seed"])),
    "filled": top(lambda r: (-r["cells"] / (r["width"] * r["height"]), -r["cells"], r["seed"]),
                  lambda r: r["cells"] >= FILLED_MIN_CELLS),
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

    images = driver.execute_script(
        "return Array.from(document.images).map(i => [i.getAttribute('src'), i.complete && i.naturalWidth > 0])")
    check(len(images) > 0, "the page shows no image")
    check(all(decoded for _, decoded in images), "images not decoded: %s" % [s for s, d in images if not d])

    # Every link of the page goes to a place on it, or to a specimen on the
    # browser page beside it.
    targets = driver.execute_script(
        "return Array.from(document.querySelectorAll('a')).map(a => a.getAttribute('href'))")
    check(targets and all((t.startswith("#") and driver.find_elements(By.ID, t[1:])) or
                          (t.startswith("grow.html#") and os.path.exists(os.path.join(REPORT, "grow.html")))
                          for t in targets),
          "links without a target: %s" % [t for t in targets if not t.startswith("#")][:3])

    for name, order in expected.items():
        cards = driver.find_elements(By.CSS_SELECTOR, "section[data-gallery='%s'] article.card" % name)
        check(len(cards) == min(12, len(order)), "%s: %d cards, wanted %d" % (name, len(cards), min(12, len(order))))
        for card, row in zip(cards, order):
            seed = row["seed"]
            check(card.get_attribute("data-seed") == str(seed),
                  "%s: card of seed %s where the CSV has %d" % (name, card.get_attribute("data-seed"), seed))
            shown = {field: card.find_element(By.CSS_SELECTOR, "." + field).text
                     for field in ("cells", "colours", "restarts", "size", "hash")}
            wanted = {"cells": f"{row['cells']:,}", "colours": f"{row['colours']:,}",
                      "restarts": f"{row['restarts']:,}", "size": f"{row['width']} × {row['height']}",
                      "hash": row["hash"]}
            check(shown == wanted, "%s: seed %d shows %s, the CSV %s" % (name, seed, shown, wanted))

    # The first card's command, run as printed, repeats its seed's summary line.
    card = driver.find_element(By.CSS_SELECTOR, "article.card")
    row = next(r for r in rows if str(r["seed"]) == card.get_attribute("data-seed"))
    words = card.find_element(By.CSS_SELECTOR, ".command.png").text.split()
    check(words[0] == "fennowort-sim", "the command is not fennowort-sim's: %s" % words)
    with tempfile.TemporaryDirectory() as folder:
        words = [SIM] + [os.path.join(folder, w) if w.endswith(".png") else w for w in words[1:]]
        run = subprocess.run(words, capture_output=True, text=True, check=False)
    summary = "ticks %d run %d births %d cells %d" % (row["ticks"], row["run"], row["births"], row["cells"])
    check(run.returncode == 0 and run.stdout.strip().splitlines()[-1:] == [summary],
          "%s printed %r, wanted %r" % (words, run.stdout, summary))

    height = driver.execute_script("return document.documentElement.scrollHeight")
    driver.set_window_size(1440, height)
    check(driver.save_screenshot(SCREENSHOT), "no screenshot")
finally:
    driver.quit()

if failures:
    sys.exit(1)
print("report page checked in Chromium; screenshot in " + SCREENSHOT)
