// A page in the floor browser with what the page tests usually want from it: everything the page
// reports as an error (console.error, uncaught exceptions, failed loads) collected in `errors`.
const fs = require("fs");
const path = require("path");

/**
 * @param {import("puppeteer-core").Browser} browser from launchFloorBrowser
 * @returns {Promise<FloorPage>}
 */
async function openFloorPage(browser) {
    return new FloorPage(await browser.newPage());
}

class FloorPage {
    constructor(page) {
        /** The puppeteer 1.11 Page itself, for anything not wrapped here. */
        this.page = page;
        /** @type {string[]} */
        this.errors = [];
        page.on("console", (message) => {
            if (message.type() === "error") this.errors.push(`console: ${message.text()}`);
        });
        page.on("pageerror", (error) => this.errors.push(`exception: ${error.message}`));
        page.on("requestfailed", (request) => {
            this.errors.push(`request failed: ${request.url()} (${request.failure() && request.failure().errorText})`);
        });
    }

    /** Loads `url` and waits for its load event; fails on an HTTP error status. */
    async goto(url) {
        const response = await this.page.goto(url, { waitUntil: "load" });
        if (response && !response.ok()) throw new Error(`${url} answered ${response.status()}`);
        return response;
    }

    /** Runs `fn(...args)` in the page (the function is sent as source: no closures). */
    evaluate(fn, ...args) {
        return this.page.evaluate(fn, ...args);
    }

    /** Clicks the middle of the first element matching `selector` with the mouse. */
    async click(selector) {
        await this.page.waitForSelector(selector, { visible: true });
        await this.page.click(selector);
    }

    /** The text of the first element matching `selector`, or null when there is none. */
    text(selector) {
        return this.page.evaluate((s) => {
            const element = document.querySelector(s);
            return element ? element.textContent : null;
        }, selector);
    }

    /** An attribute of the first element matching `selector` (null when either is missing). */
    attribute(selector, name) {
        return this.page.evaluate((s, n) => {
            const element = document.querySelector(s);
            return element ? element.getAttribute(n) : null;
        }, selector, name);
    }

    /** Whether the first element matching `selector` takes up space on the page. */
    visible(selector) {
        return this.page.evaluate((s) => {
            const element = document.querySelector(s);
            return !!element && element.getClientRects().length > 0;
        }, selector);
    }

    /** Whether the focused element matches `selector`. */
    focused(selector) {
        return this.page.evaluate((s) => !!document.activeElement && document.activeElement.matches(s), selector);
    }

    /** A PNG of the viewport, written to `file` (its folder is made if need be). */
    screenshot(file) {
        fs.mkdirSync(path.dirname(file), { recursive: true });
        return this.page.screenshot({ path: file });
    }

    close() {
        return this.page.close();
    }
}

module.exports = { openFloorPage, FloorPage };
