// The page the show runs on, which is the show's screen. It makes itself cross-origin isolated
// where the host does not (isolation.js), loads the module and makes the show's picture and song
// (items.js), with their progress on the card, opens the sound device on the click that starts the
// show (a click given before all is ready starts it once it is), then draws the show's window
// where the show puts it, shows its message box, passes keys, clicks and taps on, and when the
// show has ended offers to play it again. On a screen too small for the window it scales its
// screen down, and when the viewport changes it shows the same screen anew, fitted to it. F puts
// it in full screen.
//
// The show runs on threads of its own and shares a bridge with this page (web_bridge.h): fields
// of the module's memory at the addresses the module describes, read and written with Atomics.
'use strict';

(() => {
    const kStartPatienceMs = 3000;  // for an audio context to start running
    const kSoundAfterEndMs = 500;   // the context plays silence this long after the show, then closes
    const kTitle = 'Quorvanelt Zedeve1';
    const kWindowStates = { none: 0, hidden: 1, shown: 2, destroyed: 3 };
    const kBoxStates = { idle: 0, asked: 1, dismissed: 2 };
    const kInput = { keyDown: 1, mouseDown: 2, mouseUp: 3, mouseMove: 4 };
    const kFlags = { repeat: 1, alt: 2, control: 4, shift: 8, leftHeld: 16 };
    // Keys whose default would move the page: the show's screen stays where it is.
    const kPageMovingKeys = new Set(['Space', 'ArrowUp', 'ArrowDown', 'ArrowLeft', 'ArrowRight', 'PageUp',
                                     'PageDown', 'Home', 'End']);
    const kNeedsIsolation =
        'This page runs the show on threads, which a browser allows only on a cross-origin isolated page, ' +
        'and could not isolate itself here with its service worker (a page opened from a file, some private ' +
        'windows and browsers refuse it one). Serve it over https or from localhost, or with the headers ' +
        '“Cross-Origin-Opener-Policy: same-origin” and “Cross-Origin-Embedder-Policy: require-corp” ' +
        '(./run.sh --web does).';
    const kNeedsSimd =
        'This browser cannot run WebAssembly SIMD, which the show is built with ' +
        '(Chrome and Firefox since 2021, Safari since 16.4 have it).';
    const kIsolationReloadKey = 'quorvanelt-isolation-reload';  // in sessionStorage: the one reload was made
    const kControls = 'A click or a tap on the window, Space or Escape ends the show.';
    const kFullScreenControl = ' F: full screen.';
    // The show's window, which the page's screen must hold whole, with this margin around it; above
    // and below, room for its bob besides (it rises this far above its resting place, the screen's
    // centre).
    const kWindowWidth = 640;   // px
    const kWindowHeight = 400;  // px
    const kScreenMargin = 16;   // px
    const kBobHeight = 60;      // px
    // The smallest module that uses a WebAssembly SIMD instruction (i8x16.splat).
    const kSimdProbe = new Uint8Array([0, 97, 115, 109, 1, 0, 0, 0, 1, 5, 1, 96, 0, 1, 123, 3, 2, 1, 0, 10, 8, 1,
                                       6, 0, 65, 0, 253, 15, 11]);
    const kItemIds = { picture: 134, song: 135 };  // the show's asset identifiers
    const kMostItemThreads = 4;  // the song on at most this many: each takes 3 MB, and more gain little

    const screenElement = document.getElementById('screen');
    const card = document.getElementById('card');
    const cardText = document.getElementById('card-text');
    const cardProgress = document.getElementById('card-progress');
    const cardButton = document.getElementById('card-button');
    const cardPoster = document.getElementById('card-poster');
    const cardControls = document.getElementById('card-controls');
    const cardFullScreen = document.getElementById('card-full-screen');
    const dialog = document.getElementById('message-box');
    const testing = window.QZ_TEST_TAP === true;

    let current = null;  // the show that runs or ran last
    let next = null;     // a show offered, loaded or on its way
    let code = null;     // the module's code, fetched and compiled once for every show
    let screenSize = null;  // the show's screen, in its own pixels, as the program was given it
    let items = null;    // the show's picture and song, made once for every show (null where that failed)
    // The card's one bar while the first show gets ready: the two modules' bytes as they arrive,
    // then the song being made (begun as soon as its maker is in, so the phases may overlap).
    const loading = { shown: false, modules: {}, spansDone: 0, spanCount: 0 };
    const kModules = 2;  // the maker's and the show's

    // A card about the show has its poster (a frame of it), the line naming its controls and the
    // full-screen button; one that says why the show cannot run has only its text.
    function showCard(text, button, { trouble = false } = {}) {
        cardText.textContent = text;
        cardText.hidden = !text;
        cardProgress.hidden = true;
        cardButton.hidden = !button;
        if (button) cardButton.textContent = button;
        if (!trouble && !cardPoster.getAttribute('src')) cardPoster.src = 'poster.jpg';
        cardPoster.hidden = trouble;
        cardControls.textContent = kControls + (fullScreenAvailable() ? kFullScreenControl : '');
        cardControls.hidden = trouble;
        cardFullScreen.hidden = trouble || !fullScreenAvailable();
        card.hidden = false;
        if (button) cardButton.focus();
    }

    function showTrouble(text) {
        showCard(text, null, { trouble: true });
    }

    // On a touch screen a tap starts the show.
    function startLabel() {
        return window.matchMedia && window.matchMedia('(pointer: coarse)').matches ? 'Tap to start' : 'Click to start';
    }

    function megabytes(bytes) { return (bytes / 1e6).toFixed(1); }

    function showProgress() {
        if (!loading.shown) return;
        const modules = Object.values(loading.modules);
        const received = modules.reduce((sum, m) => sum + m.received, 0);
        const total = modules.reduce((sum, m) => sum + m.total, 0);
        const answered = modules.length === kModules;
        const known = answered && modules.every(m => m.total > 0 && m.received <= m.total);
        let text = 'Loading…';
        let share = null;  // of the whole bar; null: it only says it is busy
        if (!answered || !modules.every(m => m.done)) {
            if (known) {
                text = `Loading… ${megabytes(received)} of ${megabytes(total)} MB`;
                share = 0.5 * received / total;
            } else if (answered) {
                text = `Loading… ${megabytes(received)} MB`;
            }
        } else {
            const made = loading.spanCount > 0 ? loading.spansDone / loading.spanCount : 0;
            text = `Making the song… ${Math.floor(100 * made)} %`;
            share = 0.5 + 0.5 * made;
        }
        cardText.textContent = text;
        cardText.hidden = false;
        if (share === null) {
            cardProgress.removeAttribute('value');
        } else {
            cardProgress.max = 1;
            cardProgress.value = share;
        }
        cardProgress.hidden = false;
    }

    // A module's code, counted in as it arrives and compiled while it does. A host that compresses
    // names the length of what it sent, not of what arrives: then the whole is not known.
    async function fetchCode(file) {
        const response = await fetch(file, { credentials: 'same-origin' });
        if (!response.ok) throw new Error(`${file}: ${response.status} ${response.statusText}`);
        const encoded = (response.headers.get('Content-Encoding') || 'identity') !== 'identity';
        const counted = loading.modules[file] = {
            received: 0, total: encoded ? 0 : Number(response.headers.get('Content-Length')) || 0, done: false,
        };
        showProgress();
        const counting = new TransformStream({
            transform(chunk, controller) {
                counted.received += chunk.byteLength;
                showProgress();
                controller.enqueue(chunk);
            },
            flush() {
                counted.done = true;
                showProgress();
            },
        });
        // Typed here, so that a host that names the type otherwise does not stop the compiler.
        const typed = new Response(response.body.pipeThrough(counting),
                                   { headers: { 'Content-Type': 'application/wasm' } });
        if (typeof WebAssembly.compileStreaming === 'function') return WebAssembly.compileStreaming(typed);
        return WebAssembly.compile(await typed.arrayBuffer());
    }

    // The picture and the song, made once.
    function madeItems() {
        if (!items) {
            const threads = Math.max(1, Math.min(kMostItemThreads, navigator.hardwareConcurrency || 1));
            items = fetchCode('quorvanelt-items.wasm').then(compiled => makeShowItems(compiled, threads, (done, of) => {
                loading.spansDone = done;
                loading.spanCount = of;
                showProgress();
            })).catch(error => {
                // Handed nothing, the show finds its items missing, as an executable would.
                const why = error && error.message ? error.message : error;
                console.warn(`quorvanelt: the picture and the song could not be made: ${why}`);
                return null;
            });
        }
        return items;
    }

    // Into a show's module, before it starts: where it reads its picture and its song. From then
    // on the next show takes them from this one, so that the page keeps no copy of its own.
    function giveItems(show, made) {
        if (!made) return;
        const heap = show.module.HEAPU8;
        const held = {};
        for (const [name, id] of Object.entries(kItemIds)) {
            const at = show.module._qz_web_item_bytes(id);
            heap.set(made[name], at);
            held[name] = heap.subarray(at, at + made[name].length);
            // For the browser tests: an item damaged on its way, as a damaged executable's would be.
            if (window.QZ_TEST_DAMAGE === name && !made.fromAShow) heap[at + made[name].length - 1] ^= 1;
        }
        items = Promise.resolve({ ...held, fromAShow: true });
    }

    function compiledCode() {
        if (!code) code = fetchCode('quorvanelt.wasm').catch(error => {
            code = null;  // the next show tries again
            throw error;
        });
        return code;
    }

    // A module instance with its own memory and threads; the show starts when it is ready and clicked.
    function loadShow() {
        const show = { module: null, bridge: null, sound: null, canvas: null, image: null, serial: 0,
                       shownFrame: 0, boxOpen: false, ended: false, tap: [], tapFirstFrame: 0, tapWaiters: [] };
        let instantiationFailed;
        const failure = new Promise((resolve, reject) => { instantiationFailed = reject; });
        const made = compiledCode().then(compiled => QuorvaneltShow({
            noInitialRun: true,
            print: text => console.log(text),
            printErr: text => console.error(text),
            onExit: status => endShow(show, `the show ended with status ${status}`, ''),
            onAbort: reason => endShow(show, `the show stopped: ${reason}`, 'The show stopped unexpectedly.'),
            instantiateWasm: (imports, receiveInstance) => {
                WebAssembly.instantiate(compiled, imports).then(instance => receiveInstance(instance, compiled),
                                                                instantiationFailed);
                return {};  // the exports come later, through receiveInstance
            },
        }));
        show.ready = Promise.race([made, failure]).then(module => {
            module._qz_web_describe();
            show.module = module;
            show.bridge = module.bridge;
            return madeItems();
        }).then(made => {
            giveItems(show, made);
            return show;
        });
        return show;
    }

    function word(show, address) { return Atomics.load(show.module.HEAP32, address >> 2); }

    // Within the click, which lets a context start: the context, starting, or why there is none.
    function startContext() {
        const Context = window.AudioContext || window.webkitAudioContext;
        if (typeof Context !== 'function') return { refused: 'this browser has no Web Audio' };
        // Before the context: an iPhone otherwise mutes it while its ring switch is on silent.
        if (navigator.audioSession) {
            try {
                navigator.audioSession.type = 'playback';
            } catch (error) {
                console.warn(`quorvanelt: the audio session stays ${navigator.audioSession.type}: ${error.message}`);
            }
        }
        let context;
        try {
            context = new Context({ sampleRate: 44100 });
        } catch (error) {
            try {
                context = new Context();  // the player steps through the ring at its rate
            } catch (again) {
                return { refused: `no audio context: ${again.message}` };
            }
        }
        return { context, started: context.resume().catch(() => {}) };  // the state tells
    }

    // The show's sound device on the context the click started; resolves to it, or null.
    function openSound(show, starting) {
        if (starting.refused) return Promise.resolve(refuseSound(starting.refused));
        const { context, started } = starting;
        const patience = new Promise(resolve => setTimeout(resolve, kStartPatienceMs));
        return (async () => {
            if (!context.audioWorklet) throw new Error('this browser has no audio worklets');
            await context.audioWorklet.addModule('ring-player.js');
            const node = new AudioWorkletNode(context, 'ring-player', {
                numberOfInputs: 0,
                numberOfOutputs: 1,
                outputChannelCount: [1],
                processorOptions: { memory: show.module.HEAP32.buffer, sound: show.bridge.sound, tap: testing },
            });
            node.port.onmessage = event => takeTapped(show, event.data);
            node.connect(context.destination);
            // While the context is not running (the browser or the system suspended it) the song
            // waits for it: the show's sound device holds its pump.
            context.addEventListener('statechange', () => {
                const at = show.bridge.sound.suspended >> 2;
                Atomics.store(show.module.HEAP32, at, context.state === 'running' ? 0 : 1);
                Atomics.notify(show.module.HEAP32, at);
            });
            await Promise.race([started, patience]);
            if (context.state !== 'running') throw new Error(`the audio context stays ${context.state}`);
            return { context, node };
        })().catch(error => {
            context.close().catch(() => {});
            return refuseSound(error.message);
        });
    }

    function refuseSound(why) {
        console.warn(`quorvanelt: no sound device: ${why}`);
        return null;
    }

    async function startShow(show, starting) {
        card.hidden = true;
        loading.shown = false;
        show.sound = await openSound(show, starting);
        const module = show.module;
        const fitted = fitScreen();
        module._qz_web_set_screen(fitted.width, fitted.height);
        module._qz_web_set_sound(show.sound ? 1 : 0);
        requestAnimationFrame(() => drawShow(show));
        module.callMain([]);
    }

    // The scale at which a viewport holds the window with its margin and its bob: at most 1, so
    // that the program's pixels stay its own.
    function scaleFor(width, height) {
        return Math.min(1, width / (kWindowWidth + 2 * kScreenMargin),
                        height / (kWindowHeight + 2 * (kBobHeight + kScreenMargin)));
    }

    // The show's screen: the viewport, or where that cannot hold the window, a larger screen shown
    // smaller. Kept for the show, whatever the viewport does after.
    function fitScreen() {
        const width = window.innerWidth;
        const height = window.innerHeight;
        const scale = scaleFor(width, height);
        // (The epsilon: 390 / (390 / 672) is not always 672 in doubles.)
        screenSize = { width: Math.floor(width / scale + 1e-6), height: Math.floor(height / scale + 1e-6) };
        screenElement.style.width = `${screenSize.width}px`;
        screenElement.style.height = `${screenSize.height}px`;
        placeScreen();
        return screenSize;
    }

    // The show's screen on the viewport as it is now (after a resize, a turned phone, full
    // screen): scaled so that the viewport holds the window as it rests and bobs, and centred, as
    // the window is on its screen. Only its CSS changes; what lies outside the viewport is cut off.
    function placeScreen() {
        if (!screenSize) return;
        const width = window.innerWidth;
        const height = window.innerHeight;
        const scale = scaleFor(width, height);
        // Unscaled, on whole pixels, so that the program's pixels are the page's.
        const place = offset => (scale < 1 ? offset : Math.round(offset));
        const left = place((width - screenSize.width * scale) / 2);
        const top = place((height - screenSize.height * scale) / 2);
        screenElement.style.transform = `translate(${left}px, ${top}px) scale(${scale})`;
        screenElement.classList.toggle('scaled', scale < 1);
    }

    function fullScreenAvailable() {
        return !!(document.fullscreenEnabled || document.webkitFullscreenEnabled);
    }

    function fullScreenElement() {
        return document.fullscreenElement || document.webkitFullscreenElement || null;
    }

    // The whole page, which is the show's screen, card and message box with it.
    function toggleFullScreen() {
        if (!fullScreenAvailable()) return;
        const page = document.documentElement;
        const change = fullScreenElement()
            ? (document.exitFullscreen || document.webkitExitFullscreen).call(document)
            : (page.requestFullscreen || page.webkitRequestFullscreen).call(page);
        // Older Safari answers with no promise; a refusal (no gesture, a frame without the
        // permission) leaves the page as it was.
        Promise.resolve(change).catch(error => console.warn(`quorvanelt: no full screen: ${error.message}`));
    }

    function showFullScreenState() {
        cardFullScreen.textContent = fullScreenElement() ? 'Leave full screen' : 'Full screen';
    }

    // F, by what the layout makes of the key where it makes a letter, as the show names keys.
    function isFullScreenKey(event) {
        if (event.ctrlKey || event.altKey || event.metaKey) return false;
        const key = event.key || '';  // (none at all in some browsers' keydowns of their own)
        const letter = key.length === 1 && /[a-z0-9]/i.test(key);
        return letter ? key.toLowerCase() === 'f' : event.code === 'KeyF';
    }

    // Once per displayed frame: the window's state and place, its newest frame, the message box.
    function drawShow(show) {
        if (show.ended) return;
        const w = show.bridge.window;
        const state = word(show, w.state);
        const serial = word(show, w.serial);
        if (show.canvas && (state === kWindowStates.destroyed || serial !== show.serial)) removeWindow(show);
        if (!show.canvas && serial !== show.serial && (state === kWindowStates.hidden || state === kWindowStates.shown))
            createWindow(show, serial);
        if (show.canvas) {
            show.canvas.style.visibility = state === kWindowStates.shown ? 'visible' : 'hidden';
            show.canvas.style.left = `${word(show, w.x)}px`;
            show.canvas.style.top = `${word(show, w.y)}px`;
        }
        const frame = show.bridge.frame;
        const presented = word(show, frame.presented);
        if (presented !== show.shownFrame) {
            if (show.canvas) {
                const bytes = show.image.data;
                bytes.set(show.module.HEAPU8.subarray(frame.pixels, frame.pixels + bytes.length));
                show.canvas.getContext('2d').putImageData(show.image, 0, 0);
            }
            show.shownFrame = presented;
            show.module._qz_web_frame_displayed(presented);
        }
        if (!show.boxOpen && word(show, show.bridge.box.state) === kBoxStates.asked) openMessageBox(show);
        requestAnimationFrame(() => drawShow(show));
    }

    function createWindow(show, serial) {
        const w = show.bridge.window;
        const canvas = document.createElement('canvas');
        canvas.id = 'window';
        canvas.width = word(show, w.width);
        canvas.height = word(show, w.height);
        canvas.setAttribute('role', 'img');
        canvas.setAttribute('aria-label', show.module.UTF8ToString(w.title) || kTitle);
        canvas.style.visibility = 'hidden';
        const mouse = kind => event => passMouse(show, kind, event);
        canvas.addEventListener('mousedown', mouse(kInput.mouseDown));
        canvas.addEventListener('mouseup', mouse(kInput.mouseUp));
        canvas.addEventListener('mousemove', mouse(kInput.mouseMove));
        canvas.addEventListener('contextmenu', event => event.preventDefault());
        show.image = new ImageData(canvas.width, canvas.height);
        show.canvas = canvas;
        show.serial = serial;
        screenElement.appendChild(canvas);
    }

    function removeWindow(show) {
        show.canvas.remove();
        show.canvas = null;
        show.image = null;
    }

    function modifierFlags(event) {
        return (event.altKey ? kFlags.alt : 0) | (event.ctrlKey ? kFlags.control : 0) | (event.shiftKey ? kFlags.shift : 0);
    }

    function passMouse(show, kind, event) {
        if (show.ended || show.boxOpen) return;
        // In the window's own pixels, also where the page's screen is shown scaled.
        const canvas = show.canvas;
        const rect = canvas.getBoundingClientRect();
        const x = Math.floor((event.clientX - rect.left) * canvas.width / rect.width);
        const y = Math.floor((event.clientY - rect.top) * canvas.height / rect.height);
        const held = (event.buttons & 1) !== 0 ? kFlags.leftHeld : 0;
        show.module._qz_web_mouse(kind, event.button, x, y, event.detail, modifierFlags(event) | held);
        if (kind === kInput.mouseDown) event.preventDefault();  // no text selection, no dragging
    }

    // Keys go to the show's window whenever it is there, as to a window that has the focus; F is
    // the page's, never the show's.
    function passKey(event) {
        const show = current;
        if (show && show.boxOpen) return;
        if (isFullScreenKey(event)) {
            event.preventDefault();
            if (!event.repeat) toggleFullScreen();
            return;
        }
        if (!show || show.ended || !show.canvas) return;
        const flags = modifierFlags(event) | (event.repeat ? kFlags.repeat : 0);
        const taken = show.module.ccall('qz_web_key_down', 'number', ['string', 'string', 'number'],
                                        [event.key, event.code, flags]);
        if (taken && kPageMovingKeys.has(event.code)) event.preventDefault();
    }

    function openMessageBox(show) {
        const box = show.bridge.box;
        document.getElementById('message-caption').textContent = show.module.UTF8ToString(box.caption);
        document.getElementById('message-text').textContent = show.module.UTF8ToString(box.text);
        show.boxOpen = true;
        dialog.onclose = () => {
            show.boxOpen = false;
            if (!show.ended) show.module._qz_web_box_dismissed();
        };
        dialog.showModal();
    }

    function endShow(show, why, heading) {
        if (show.ended) return;
        show.ended = true;
        console.log(`quorvanelt: ${why}`);
        if (show.canvas) removeWindow(show);
        if (show.boxOpen) dialog.close();
        stopSound(show);
        if (show !== current) return;  // one that never started
        offerShow(heading, 'Play again');
    }

    // Loads the next show and offers it behind a card at once: the first with the progress of its
    // loading under the title until it is ready.
    function offerShow(heading, label) {
        const show = loadShow();
        next = show;
        showCard(heading, label);
        loading.shown = !show.module && current === null;
        showProgress();
        show.ready.then(() => {
            if (next === show) showCard(heading, label);
            if (current === null || current === show) loading.shown = false;
        }, error => {
            loading.shown = false;
            if (next === show || current === show)
                showTrouble(`The show could not be loaded: ${error && error.message ? error.message : error}`);
        });
    }

    // The device goes with the show: nothing more is played from its ring.
    function stopSound(show) {
        const sound = show.sound;
        if (!sound) return;
        Atomics.store(show.module.HEAP32, show.bridge.sound.playing >> 2, 0);
        setTimeout(() => {
            sound.node.port.postMessage('flush');
            sound.context.close().catch(() => {}).then(() => {
                sound.closed = true;
                show.tapWaiters.splice(0).forEach(resolve => resolve());
            });
        }, kSoundAfterEndMs);
    }

    function takeTapped(show, message) {
        if (show.tap.length === 0) show.tapFirstFrame = message.firstFrame;
        if (message.samples.length > 0) show.tap.push(message.samples);
        if (message.flushed) show.tapWaiters.splice(0).forEach(resolve => resolve());
    }

    // The whole card takes the click, the button the keyboard's; but for its full-screen button.
    // A click before the show is ready starts it once it is: the sound's context is begun within
    // the click, which lets it run.
    cardFullScreen.addEventListener('click', event => {
        event.stopPropagation();
        toggleFullScreen();
    });
    card.addEventListener('click', () => {
        if (cardButton.hidden) return;
        const show = next;
        if (!show) return;
        next = null;
        current = show;
        const starting = startContext();
        cardButton.hidden = true;
        show.ready.then(() => startShow(show, starting), () => {
            if (starting.context) starting.context.close().catch(() => {});
        });
    });
    window.addEventListener('keydown', passKey);
    window.addEventListener('resize', placeScreen);
    for (const change of ['fullscreenchange', 'webkitfullscreenchange']) {
        document.addEventListener(change, () => {
            showFullScreenState();
            placeScreen();  // where a browser changes the viewport without a resize
        });
    }
    showFullScreenState();

    if (testing) {
        // For the browser tests: what the ring player played, as base64 of 16-bit little-endian
        // samples and the frame number of the first; and the frame the context renders now.
        window.qzTest = {
            frameNow: () => {
                const sound = current && current.sound;
                return sound ? Math.round(sound.context.currentTime * sound.context.sampleRate) : -1;
            },
            // The context suspended and resumed, as a browser does with a page in the background.
            suspendSound: () => current.sound.context.suspend(),
            resumeSound: () => current.sound.context.resume(),
            tapped: async () => {
                const show = current;
                if (!show || !show.sound) return { samples: '', firstFrame: 0 };
                if (!show.sound.closed) {
                    const flushed = new Promise(resolve => show.tapWaiters.push(resolve));
                    show.sound.node.port.postMessage('flush');
                    await flushed;
                }
                const chunks = show.tap;
                const total = chunks.reduce((sum, chunk) => sum + chunk.length, 0);
                const all = new Int16Array(total);
                let at = 0;
                for (const chunk of chunks) {
                    all.set(chunk, at);
                    at += chunk.length;
                }
                let text = '';
                const bytes = new Uint8Array(all.buffer);
                for (let i = 0; i < bytes.length; i += 0x8000)
                    text += String.fromCharCode.apply(null, bytes.subarray(i, i + 0x8000));
                return { samples: btoa(text), firstFrame: show.tapFirstFrame || 0 };
            },
        };
    }

    // The mark of the one reload, in sessionStorage: false when it cannot be kept.
    function markReload(on) {
        try {
            if (on) sessionStorage.setItem(kIsolationReloadKey, '1');
            else sessionStorage.removeItem(kIsolationReloadKey);
            return true;
        } catch (error) {
            return false;
        }
    }

    function reloadMarked() {
        try {
            return sessionStorage.getItem(kIsolationReloadKey) !== null;
        } catch (error) {
            return false;
        }
    }

    // Where the host sends no isolation headers, the site's own service worker adds them to its
    // responses: registered, then one reload, which the worker answers. A page still not isolated
    // after that reload says what it needs, as does one that cannot have the worker.
    async function isolate() {
        const reloaded = reloadMarked();
        markReload(false);
        if (reloaded || !window.isSecureContext || !('serviceWorker' in navigator)) {
            showTrouble(kNeedsIsolation);
            return;
        }
        try {
            // Its scope the site's folder; within it the worker touches only the site's files.
            await navigator.serviceWorker.register('isolation.js', { scope: './' });
            await navigator.serviceWorker.ready;
        } catch (error) {
            console.warn(`quorvanelt: no service worker: ${error && error.message ? error.message : error}`);
            showTrouble(kNeedsIsolation);
            return;
        }
        // A reload that could not be remembered might be made again and again: none then.
        if (!markReload(true)) {
            showTrouble(kNeedsIsolation);
            return;
        }
        // Not location.reload(): Chromium drops that after a reload of its own that bypassed the
        // worker. The page has no use for a fragment, which would make this no reload at all.
        window.location.replace(window.location.href.split('#')[0]);
    }

    if (typeof WebAssembly !== 'object') {
        showTrouble('This browser cannot run WebAssembly, which the show is made of.');
    } else if (!WebAssembly.validate(kSimdProbe)) {
        showTrouble(kNeedsSimd);
    } else if (!window.crossOriginIsolated || typeof SharedArrayBuffer !== 'function') {
        isolate();
    } else {
        markReload(false);
        madeItems();
        offerShow(kTitle, startLabel());
    }
})();
