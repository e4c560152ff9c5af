/* Every text the HUD shows. */
"use strict";

window.HudStrings = Object.freeze({
    pageTitle: "HUD",
    unsupported: "TavrinUI: this game version is not supported, so the pause menu cannot change settings or controls.",
});
