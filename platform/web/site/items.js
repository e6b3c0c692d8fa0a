// The show's items, its background picture and its song, made in the page: the site carries their
// generators, not their output. quorvanelt-items.js is those generators built for the browser; its
// main runs on a worker, with the threads asked for beside it, off the page's main thread. This
// follows the song's progress and, once main has returned, takes the items out of the module's
// memory and lets the module go. The show's loaders check each item against the digest they
// check embedded ones by (show.js hands them over).
'use strict';

// eslint-disable-next-line no-unused-vars
const makeShowItems = (() => {
    // What the maker tells the page (make_items.cpp, MadeItems): 32-bit words from its address.
    const kMadeWords = { spansDone: 0, spanCount: 1, picture: 2, song: 3 };
    const kPictureBytes = 257078;   // the BMP file
    const kSongBytes = 18674674;    // 9,337,337 samples

    // `compiled`: the maker's module, compiled; `progress(done, of)` hears of the song's spans as
    // they are rendered. Resolves to { picture, song }, each a Uint8Array of the item's file.
    return (compiled, threads, progress) => new Promise((resolve, reject) => {
        let module = null;
        let words = 0;  // index in HEAP32 of the maker's first word
        let ended = false;
        const word = name => Atomics.load(module.HEAP32, words + kMadeWords[name]);
        const follow = () => {
            if (ended) return;
            progress(word('spansDone'), word('spanCount'));
            requestAnimationFrame(follow);
        };
        const take = (name, bytes) => {
            const at = word(name);
            if (at === 0) throw new Error(`the maker made no ${name}`);
            return module.HEAPU8.slice(at, at + bytes);  // out of its memory, which then goes
        };
        QuorvaneltItems({
            threads,
            noInitialRun: true,
            print: text => console.log(text),
            printErr: text => console.error(text),
            onExit: status => {
                ended = true;
                if (status !== 0) return reject(new Error(`the maker of the items ended with status ${status}`));
                try {
                    const made = { picture: take('picture', kPictureBytes), song: take('song', kSongBytes) };
                    progress(word('spanCount'), word('spanCount'));
                    module = null;
                    resolve(made);
                } catch (error) {
                    reject(error);
                }
            },
            onAbort: reason => {
                ended = true;
                reject(new Error(`the maker of the items stopped: ${reason}`));
            },
            instantiateWasm: (imports, receiveInstance) => {
                WebAssembly.instantiate(compiled, imports)
                    .then(instance => receiveInstance(instance, compiled), reject);
                return {};
            },
        }).then(made => {
            module = made;
            words = made._qz_items_state() >> 2;
            requestAnimationFrame(follow);
            made.callMain([String(threads)]);
        }, reject);
    });
})();
