// The page's second thread: turns each frame the player drew into 4:2:0
// YUV and sends it, with the sound that goes with it, to the recorder,
// while the page draws the next. Frames go out one after the other, in
// the order they came.
"use strict";

// BT.601, limited range, each chroma sample the mean of its 2 x 2 pixels;
// the planes one after the other. Well under half the bytes of RGBA, and
// the encoder needs no conversion of its own. Both sides are even.
function toYuv420(rgba, width, height, out) {
    const words = new Uint32Array(rgba.buffer, rgba.byteOffset, width * height);
    const chroma = width * height, half = width >> 1;
    const vPlane = chroma + (chroma >> 2);
    for (let y = 0; y < height; y += 2) {
        const top = y * width, bottom = top + width;
        const c = (y >> 1) * half;
        for (let x = 0; x < width; x += 2) {
            const p = words[top + x], q = words[top + x + 1];
            const r1 = words[bottom + x], s1 = words[bottom + x + 1];
            let r = p & 255, g = (p >> 8) & 255, b = (p >> 16) & 255;
            out[top + x] = ((66 * r + 129 * g + 25 * b + 128) >> 8) + 16;
            let sr = r, sg = g, sb = b;
            r = q & 255; g = (q >> 8) & 255; b = (q >> 16) & 255;
            out[top + x + 1] = ((66 * r + 129 * g + 25 * b + 128) >> 8) + 16;
            sr += r; sg += g; sb += b;
            r = r1 & 255; g = (r1 >> 8) & 255; b = (r1 >> 16) & 255;
            out[bottom + x] = ((66 * r + 129 * g + 25 * b + 128) >> 8) + 16;
            sr += r; sg += g; sb += b;
            r = s1 & 255; g = (s1 >> 8) & 255; b = (s1 >> 16) & 255;
            out[bottom + x + 1] = ((66 * r + 129 * g + 25 * b + 128) >> 8) + 16;
            sr += r; sg += g; sb += b;
            // Sums of four: the means' rounding folded into one shift.
            out[chroma + c + (x >> 1)] = ((-38 * sr - 74 * sg + 112 * sb + 512) >> 10) + 128;
            out[vPlane + c + (x >> 1)] = ((112 * sr - 94 * sg - 18 * sb + 512) >> 10) + 128;
        }
    }
}

// One buffer for every request, kept from step to step: a new one a step
// costs fresh pages, and a Blob would pass through the browser process.
let body = new Uint8Array(0);
let sent = Promise.resolve();
// Each request keeps a copy of its body until its small script object is
// collected, and this thread makes too little garbage of its own for that
// to happen: it collects after every so many bytes sent (the recorder
// starts Chromium with gc() exposed).
const CollectEveryBytes = 64 * 1024 * 1024;
let sentSinceCollect = 0;

// A step: {n, width, height, rgba (or null: sound only), audio: [Float32Array],
// places}. Answers {answer ("go" or "stop"), rgba} with the pixels handed
// back, or {error}.
async function send(step) {
    const pixelBytes = step.rgba ? step.width * step.height * 3 / 2 : 0;
    let size = pixelBytes;
    for (const part of step.audio)
        size += part.byteLength;
    if (body.byteLength < size)
        body = new Uint8Array(size);
    if (step.rgba)
        toYuv420(step.rgba, step.width, step.height, body);
    let at = pixelBytes;
    for (const part of step.audio) {
        body.set(new Uint8Array(part.buffer, part.byteOffset, part.byteLength), at);
        at += part.byteLength;
    }
    const response = await fetch("frame?n=" + step.n + "&audio=" + step.places + (step.rgba ? "" : "&pixels=0"), {
        method: "POST",
        body: body.subarray(0, size),
        headers: { "Content-Type": "application/octet-stream" },
    });
    if (!response.ok)
        throw new Error("frame: " + response.status);
    const answer = await response.text();
    sentSinceCollect += size;
    if (sentSinceCollect >= CollectEveryBytes && typeof self.gc === "function") {
        sentSinceCollect = 0;
        self.gc();
    }
    return answer;
}

self.onmessage = (event) => {
    const step = event.data;
    sent = sent.then(() => send(step)).then(
        (answer) => self.postMessage({ answer, rgba: step.rgba }, step.rgba ? [step.rgba.buffer] : []),
        (e) => self.postMessage({ error: String((e && e.message) || e) }));
};
