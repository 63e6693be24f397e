"""The browser page in headless Chromium through chromedriver, from file://:
specimen links give fennowort-sim's pixels and hashes, the window's drags and
keys do what they do in the window, bad links leave a clear message and a
usable page, the controls are reached by Tab in order, an accessibility audit
(axe-core) finds no violation in the light and the dark scheme, and nothing
is logged as an error. A screenshot of the page is kept.

    web_browser_test.py SIM PAGE_DIR AXE_JS WORK_DIR SCREENSHOT.png
"""
import base64
import functools
import http.server
import os
import threading
import re
import subprocess
import sys
import time

from PIL import Image
from selenium import webdriver
from selenium.webdriver.chrome.service import Service
from selenium.webdriver.common.action_chains import ActionChains
from selenium.webdriver.common.actions.action_builder import ActionBuilder
from selenium.webdriver.common.actions.mouse_button import MouseButton
from selenium.webdriver.common.by import By
from selenium.webdriver.common.keys import Keys

SIM, PAGE, AXE, WORK, SCREENSHOT = sys.argv[1:6]
PAGE_URL = "file://" + os.path.abspath(os.path.join(PAGE, "index.html"))
WIDTH, HEIGHT = 1800, 1000

failures = []


def check(condition, what):
    if not condition:
        failures.append(what)
        print("FAIL: " + what, file=sys.stderr)
    return condition


def native_line(seed, ticks):
    out = subprocess.run([SIM, "--survey", str(seed), "--ticks", str(ticks)], check=True, capture_output=True,
                         text=True).stdout
    return out.splitlines()[1]


def native_pixels(seed, ticks, fit):
    path = os.path.join(WORK, "seed-%d-%d%s.png" % (seed, ticks, "-fit" if fit else ""))
    command = [SIM, "--seed", str(seed), "--ticks", str(ticks), "--png", path]
    if fit:
        command += ["--fit", "--size", "%dx%d" % (WIDTH, HEIGHT)]
    subprocess.run(command, check=True, capture_output=True)
    with Image.open(path) as image:
        return image.convert("RGB").tobytes()


options = webdriver.ChromeOptions()
options.binary_location = "/usr/bin/chromium"
for flag in ("--headless=new", "--disable-gpu", "--disable-dev-shm-usage", "--disable-background-networking",
             "--no-first-run", "--window-size=1900,1400", "--force-device-scale-factor=1"):
    options.add_argument(flag)
if os.geteuid() == 0:
    # Chromium's sandbox refuses to run as root.
    options.add_argument("--no-sandbox")
options.set_capability("goog:loggingPrefs", {"browser": "ALL"})
driver = webdriver.Chrome(service=Service("/usr/bin/chromedriver"), options=options)
driver.set_script_timeout(120)


def text(element_id):
    return driver.find_element(By.ID, element_id).text


def after_frames():
    driver.execute_async_script(
        "const done = arguments[arguments.length - 1];"
        "requestAnimationFrame(() => requestAnimationFrame(() => done()));")


def open_link(fragment, ticks=None):
    """Opens the page at `fragment` afresh and waits until it has grown to `ticks`."""
    driver.get("about:blank")
    driver.get(PAGE_URL + fragment)
    deadline = time.time() + 60
    while time.time() < deadline:
        ready = driver.execute_script("return !document.getElementById('play').disabled")
        if ready and (ticks is None or (text("tick") == str(ticks) and text("message") == "")):
            break
        time.sleep(0.05)
    after_frames()


def view_of_link():
    """The view that "Link to this" gives: (zoom, panX, panY), or 'fit'."""
    href = driver.find_element(By.ID, "link").get_attribute("href")
    view = re.search(r"view=([^&]*)", href).group(1)
    return view if view == "fit" else tuple(float(v) for v in view.split(","))


def canvas_pixels():
    encoded = driver.execute_script(
        "const c = document.getElementById('colony');"
        "const d = c.getContext('2d').getImageData(0, 0, c.width, c.height).data;"
        "const rgb = new Uint8Array(c.width * c.height * 3);"
        "for (let i = 0, j = 0; i < d.length; i += 4, j += 3) { rgb[j] = d[i]; rgb[j+1] = d[i+1]; rgb[j+2] = d[i+2]; }"
        "let s = ''; for (let i = 0; i < rgb.length; i += 0x8000) s += String.fromCharCode.apply(null, rgb.subarray(i, i + 0x8000));"
        "return btoa(s);")
    return base64.b64decode(encoded)


def pixels_differ(a, b):
    if len(a) != len(b):
        return "sizes %d and %d" % (len(a), len(b))
    for i in range(0, len(a), 3):
        if a[i:i + 3] != b[i:i + 3]:
            pixel = i // 3
            return "first at (%d, %d): %s against %s" % (pixel % WIDTH, pixel // WIDTH, a[i:i + 3].hex(), b[i:i + 3].hex())
    return None


def severe_logs():
    return [e for e in driver.get_log("browser") if e["level"] == "SEVERE"]


def audit(scheme):
    driver.execute_cdp_cmd("Emulation.setEmulatedMedia",
                           {"features": [{"name": "prefers-color-scheme", "value": scheme}]})
    driver.execute_script(open(AXE).read())
    result = driver.execute_async_script(
        "const done = arguments[arguments.length - 1]; axe.run(document).then(done, e => done({error: String(e)}));")
    check("error" not in result, "axe failed to run: %s" % result.get("error"))
    for violation in result.get("violations", []):
        check(False, "%s scheme: axe %s (%s): %s at %s" % (
            scheme, violation["id"], violation["impact"], violation["help"],
            [n["target"] for n in violation["nodes"]][:5]))


try:
    # Specimens: the page's pixels are fennowort-sim's --png of the same view,
    # its survey line is fennowort-sim's.
    for seed, ticks, fit in ((1129, 200, False), (17, 300, True), (5, 60, False)):
        fragment = "#seed=%d&tick=%d" % (seed, ticks) + ("&view=fit" if fit else "")
        open_link(fragment, ticks)
        line = native_line(seed, ticks)
        check(text("line").splitlines()[1] == line,
              "%s: the page's line %r, fennowort-sim's %r" % (fragment, text("line").splitlines()[1], line))
        check(text("hash") == line.split(",")[8], "%s: hash %s shown" % (fragment, text("hash")))
        check(driver.find_element(By.ID, "play").text == "Play", "%s: not paused at its tick" % fragment)
        label = driver.find_element(By.ID, "colony").get_attribute("aria-label")
        check(str(seed) in label and str(ticks) in label and line.split(",")[8] in label
              and (" %s cells" % line.split(",")[5]) in label,
              "%s: the picture's text alternative %r lacks the seed, tick, cells or hash" % (fragment, label))
        why = pixels_differ(canvas_pixels(), native_pixels(seed, ticks, fit))
        check(why is None, "%s: the canvas differs from --png%s: %s" % (fragment, " --fit" if fit else "", why))

    # The window's drags on the start-up view (zoom 0.2, no pan), then its keys.
    open_link("#seed=1129&tick=50", 50)
    canvas = driver.find_element(By.ID, "colony")
    check(view_of_link() == (0.2, 0.0, 0.0), "start-up view %s, not 0.2,0,0" % (view_of_link(),))

    def drag(button, dx, dy):
        actions = ActionBuilder(driver)
        # From the canvas's centre, which the scroll keeps in sight.
        actions.pointer_action.move_to(canvas).pointer_down(button).move_by(dx, dy).pointer_up(button)
        actions.perform()
        after_frames()

    drag(MouseButton.MIDDLE, 0, -100)
    check(abs(view_of_link()[0] - 0.4) < 1e-6, "100 pixels of middle drag upward: zoom %s, not 0.4" % (view_of_link(),))
    drag(MouseButton.RIGHT, 10, -5)
    check(view_of_link()[1:] == (20.0, -10.0), "right drag 10 right, 5 up: pan %s, not 20,-10" % (view_of_link(),))
    drag(MouseButton.LEFT, 50, 50)
    check(view_of_link() == (0.4, 20.0, -10.0), "a left drag moved the view: %s" % (view_of_link(),))

    # The dragged view's link gives back the same view to the bit: the same
    # pixels (a zoom of 0.474 has no short decimal as a float).
    drag(MouseButton.MIDDLE, 0, -37)
    dragged = canvas_pixels()
    href = driver.find_element(By.ID, "link").get_attribute("href")
    open_link(href[href.index("#"):], 50)
    check(canvas_pixels() == dragged, "the link %s shows other pixels than the view it was made from" % href)
    canvas = driver.find_element(By.ID, "colony")

    ActionChains(driver).send_keys("+++").perform()
    check(text("speed") == "3", "+ three times: pace %s, not 3" % text("speed"))
    ActionChains(driver).send_keys("-").perform()
    check(text("speed") == "2", "then -: pace %s, not 2" % text("speed"))
    genome_hash = text("hash")
    ActionChains(driver).send_keys("e").perform()
    check(text("run") == "0" and text("cells") == "1", "e: run %s, cells %s" % (text("run"), text("cells")))
    check("keys=50e" in driver.find_element(By.ID, "link").get_attribute("href"), "e is not kept in the link")
    ActionChains(driver).send_keys("r").perform()
    check(text("run") == "0" and text("cells") == "1" and text("hash") != genome_hash, "r: no fresh run")
    # A link with key restarts replays them: the same hash as the page shows.
    driver.find_element(By.ID, "step").click()
    href = driver.find_element(By.ID, "link").get_attribute("href")
    shown = text("hash")
    open_link(href[href.index("#"):], 51)
    check(text("hash") == shown, "the link %s replays to hash %s, not %s" % (href, text("hash"), shown))

    # The keyboard alone: Tab reaches every control in order, and Enter on
    # a zoom button zooms.
    open_link("#seed=1129&tick=10", 10)
    driver.execute_script("document.activeElement.blur(); window.focus();")
    order = ["seed", "grow", "play", "step", "slower", "faster", "same-genome", "new-genome", "zoom-in", "zoom-out",
             "pan-left", "pan-right", "pan-up", "pan-down", "fit", "link", "save"]
    reached = []
    for _ in order:
        ActionChains(driver).send_keys(Keys.TAB).perform()
        reached.append(driver.execute_script("return document.activeElement.id"))
    check(reached == order, "Tab order %s, not %s" % (reached, order))
    zoom = view_of_link()[0]
    driver.find_element(By.ID, "zoom-in").send_keys(Keys.ENTER)
    check(view_of_link()[0] > zoom, "Enter on Zoom in left zoom at %s" % view_of_link()[0])
    driver.find_element(By.ID, "fit").send_keys(Keys.ENTER)
    check(view_of_link() == "fit", "Fit gives view %s" % (view_of_link(),))

    # Bad links: a clear message, and a page that still grows and draws.
    for fragment, words in (("#seed=4294967296&tick=10", "seed"), ("#seed=7&tick=ten", "tick"),
                            ("#seed=7&tick=5&view=0,1,2", "view"), ("#seed=7&tick=5&view=fit,3", "view"),
                            ("#seed=7&tick=5&keys=9r", "keys"), ("#seed=7&colour=red", "colour")):
        open_link(fragment)
        problem = driver.find_element(By.ID, "problem")
        check(problem.is_displayed() and words in problem.text,
              "%s: message %r does not name the %s" % (fragment, problem.text, words))
        driver.find_element(By.ID, "step").click()
        check(text("cells") != "" and text("hash") != "" and int(text("tick")) >= 1,
              "%s: the page does not step after the message" % fragment)
    # Growing a seed typed in the field clears the message.
    field = driver.find_element(By.ID, "seed")
    field.clear()
    field.send_keys("12x", Keys.ENTER)
    check(field.get_attribute("aria-invalid") == "true" and "12x" in text("message"), "the field took seed 12x")
    field.clear()
    field.send_keys("12", Keys.ENTER)
    check(field.get_attribute("aria-invalid") is None and not driver.find_element(By.ID, "problem").is_displayed(),
          "seed 12 from the field still shows a problem")

    check(not severe_logs(), "console errors: %s" % severe_logs())

    # A report's card links to the page beside it, which grows that card's
    # seed to its ticks and shows its hash.
    report = os.path.join(WORK, "report")
    subprocess.run([SIM, "--survey", "0-29", "--ticks", "120", "--out", os.path.join(WORK, "survey.csv"),
                    "--report", report], check=True, capture_output=True)
    driver.get("file://" + os.path.join(report, "index.html"))
    card = driver.find_elements(By.CSS_SELECTOR, "article.card")[0]
    seed, card_hash = card.get_attribute("data-seed"), card.get_attribute("data-hash")
    link = card.find_element(By.CSS_SELECTOR, "a.grow")
    check(link.text == "watch it grow", "the card's link says %r" % link.text)
    driver.execute_script("arguments[0].scrollIntoView({block: 'center', behavior: 'instant'})", link)
    link.click()
    deadline = time.time() + 60
    while time.time() < deadline and not (driver.current_url.startswith("file://" + os.path.join(report, "grow.html"))
                                          and text("tick") == "120" and text("message") == ""):
        time.sleep(0.05)
    check(text("seed") == "" and driver.find_element(By.ID, "seed").get_attribute("value") == seed,
          "the card of seed %s opened seed %s" % (seed, driver.find_element(By.ID, "seed").get_attribute("value")))
    check(text("hash") == card_hash, "the card's hash %s, the page's %s" % (card_hash, text("hash")))
    check(view_of_link() == "fit", "the card's link shows view %s, not fit" % (view_of_link(),))
    check(not severe_logs(), "console errors after the report's link: %s" % severe_logs())

    # From a static web server as from file://: the same line, no error.
    server = http.server.ThreadingHTTPServer(
        ("127.0.0.1", 0), functools.partial(http.server.SimpleHTTPRequestHandler, directory=PAGE))
    threading.Thread(target=server.serve_forever, daemon=True).start()
    try:
        driver.get("http://127.0.0.1:%d/index.html#seed=1129&tick=100" % server.server_address[1])
        deadline = time.time() + 60
        while time.time() < deadline and not (text("tick") == "100" and text("message") == ""):
            time.sleep(0.05)
        check(text("line").splitlines()[1] == native_line(1129, 100), "over HTTP: the line %r" % text("line"))
        check(not severe_logs(), "console errors over HTTP: %s" % severe_logs())
    finally:
        server.shutdown()

    # Opened without a link the page grows a seed from the clock at once, as
    # the window does; a reader who asks for reduced motion gets it paused.
    for motion, playing in (("no-preference", True), ("reduce", False)):
        driver.execute_cdp_cmd("Emulation.setEmulatedMedia",
                               {"features": [{"name": "prefers-reduced-motion", "value": motion}]})
        open_link("")
        check((driver.find_element(By.ID, "play").text == "Pause") == playing,
              "prefers-reduced-motion %s: the page %s" % (motion, "is paused" if playing else "plays"))
    driver.execute_cdp_cmd("Emulation.setEmulatedMedia", {"features": []})

    open_link("#seed=1129&tick=300&view=fit", 300)
    audit("light")
    audit("dark")
    driver.execute_cdp_cmd("Emulation.setEmulatedMedia", {"features": []})
    driver.set_window_size(1900, driver.execute_script("return document.documentElement.scrollHeight") + 120)
    after_frames()
    driver.save_screenshot(SCREENSHOT)
    check(not severe_logs(), "console errors: %s" % severe_logs())
finally:
    driver.quit()

if failures:
    print("%d failures" % len(failures), file=sys.stderr)
    sys.exit(1)
print("the page: specimens, drags, keys, links, Tab order and the audit as expected")
