// The sound device's ring player, on the audio rendering thread: plays the show's ring of 16-bit
// mono samples straight from the module's memory and moves the play position as it goes. The
// ring is at 44,100 Hz; a context at another rate steps through it at that rate all the same.
// After a stall it resumes from the position the show reports (platform/backend_shared/play_clock.h).
'use strict';

const kTapChunkSamples = 4096;

class RingPlayer extends AudioWorkletProcessor {
    constructor(options) {
        super();
        const { memory, sound, tap } = options.processorOptions;
        this.words = new Int32Array(memory);
        this.samples = new Int16Array(memory);
        this.sound = sound;  // byte addresses of the fields of the bridge's sound device
        this.step = 44100 / sampleRate;  // ring samples per output frame
        this.phase = 0;
        this.heard = new Int16Array(128);  // one render quantum
        // A test's tap: every sample played, silence included, sent on in chunks with the frame
        // number of their first.
        this.tap = tap ? new Int16Array(kTapChunkSamples) : null;
        this.tapped = 0;
        this.tapFrame = 0;
        this.port.onmessage = () => this.send(true);  // the test asks for what is still held
    }

    process(inputs, outputs) {
        const out = outputs[0][0];
        const words = this.words;
        const sound = this.sound;
        const bytes = Atomics.load(words, sound.ringBytes >> 2);
        if (bytes === 0 || Atomics.load(words, sound.playing >> 2) === 0) {
            out.fill(0);
            if (this.tap) for (let i = 0; i < out.length; ++i) this.record(0, currentFrame + i);
            return true;
        }
        Atomics.load(words, sound.published >> 2);  // after this, every span published so far is seen
        const ring = sound.ring >> 1;
        let play = Atomics.load(words, sound.play >> 2);
        let consumed = Atomics.load(words, sound.consumed >> 2);
        // A player that stalled skips on to the show's position: what it missed went by in silence.
        const behind = (Atomics.load(words, sound.resumeAt >> 2) - consumed) | 0;
        if (behind > 0) {
            play = (play + 2 * behind) % bytes;
            consumed = (consumed + behind) | 0;
        }
        const startPlay = play;
        const heard = this.heard;
        let taken = 0;
        for (let i = 0; i < out.length; ++i) {
            heard[i] = Atomics.load(this.samples, ring + (play >> 1));
            for (this.phase += this.step; this.phase >= 1; this.phase -= 1) {
                play = (play + 2) % bytes;
                ++taken;
            }
        }
        // A position that ran on past where this quantum began came with the show's writes there,
        // which this quantum may have met: silence instead, and on from that position.
        const after = (Atomics.load(words, sound.resumeAt >> 2) - consumed) | 0;
        if (after > 0) {
            heard.fill(0);
            play = (startPlay + 2 * (after + taken)) % bytes;
            consumed = (consumed + after) | 0;
        }
        for (let i = 0; i < out.length; ++i) {
            out[i] = heard[i] / 32768;
            if (this.tap) this.record(heard[i], currentFrame + i);
        }
        Atomics.store(words, sound.play >> 2, play);
        Atomics.store(words, sound.consumed >> 2, (consumed + taken) | 0);
        return true;
    }

    record(sample, frame) {
        if (this.tapped === 0) this.tapFrame = frame;
        this.tap[this.tapped++] = sample;
        if (this.tapped === kTapChunkSamples) this.send(false);
    }

    send(flushed) {
        const samples = this.tap ? this.tap.slice(0, this.tapped) : new Int16Array(0);
        this.port.postMessage({ samples, firstFrame: this.tapFrame, flushed });
        this.tapped = 0;
    }
}

registerProcessor('ring-player', RingPlayer);
