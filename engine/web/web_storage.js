// The player's data folder on the page: an in-memory file system copied to IndexedDB. It is read
// back before the game starts, and copied out after every committed write of the store and when
// the page is hidden or left, so a write the game has answered survives closing the tab.
// Reading starts as soon as this script has run, while the browser still compiles the game.
Module.preInit = Module.preInit || [];
Module.preInit.push(function () {
  const dir = Module.tessalyDataDir || '/data';
  const store = { dir, writes: 0, flushed: 0, flushing: false, again: false, errors: 0, loaded: false };
  Module.tessalyStore = store;
  FS.mkdirTree(dir);
  FS.mount(IDBFS, {}, dir);

  const flush = () => {
    if (!store.loaded) return;
    if (store.flushing) {
      store.again = true;
      return;
    }
    store.flushing = true;
    const target = store.writes;
    FS.syncfs(false, (err) => {
      store.flushing = false;
      if (err) {
        store.errors++;
        console.error('[error] Saving the player\'s data to the browser failed: ' + err);
      } else {
        store.flushed = Math.max(store.flushed, target);
      }
      if (store.again) {
        store.again = false;
        flush();
      }
    });
  };
  store.committed = () => {
    store.writes++;
    flush();
  };
  store.flush = flush;
  document.addEventListener('visibilitychange', () => {
    if (document.visibilityState === 'hidden') flush();
  });
  window.addEventListener('pagehide', flush);

  addRunDependency('tessaly-data');
  FS.syncfs(true, (err) => {
    if (err) console.error('[error] The player\'s saved data could not be read from the browser: ' + err);
    store.loaded = true;
    if (typeof performance !== 'undefined' && performance.mark) performance.mark('tessaly-data-read');
    removeRunDependency('tessaly-data');
  });
});
