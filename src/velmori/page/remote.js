// The web remote page: shows the show program's cue list, follows its selection and sends the
// transport buttons' commands over one WebSocket connection, which it opens again whenever it
// drops. The connection carries the key of this page's address; without it the show program
// refuses the page.
'use strict';

(function () {
  const config = window.velmoriConfig || { webSocketPort: 62002 };
  const key = new URLSearchParams(window.location.search).get('key') || '';
  const host = window.location.hostname || '127.0.0.1';
  const LOG_LINES = 200;
  const RETRY_FIRST_MS = 250;
  const RETRY_MOST_MS = 2000;

  const grid = document.querySelector('#grid tbody');
  const logBox = document.getElementById('log');
  let socket = null;
  let retryMs = RETRY_FIRST_MS;
  let retryTimer = null;
  let selectedRow = 0;
  let activeRow = -1;
  let knownSelection = -1;
  const logLines = [];

  // The box is written once per frame at most: a selection that arrives on every page at once
  // should cost each page as little as possible before it shows. A hidden page gets no frames,
  // so it writes at once.
  let logPending = false;
  function writeLog() {
    logPending = false;
    logBox.value = logLines.join('\n');
  }
  function log(text) {
    logLines.unshift(text);
    if (logLines.length > LOG_LINES) logLines.length = LOG_LINES;
    if (document.visibilityState !== 'visible') {
      writeLog();
    } else if (!logPending) {
      logPending = true;
      requestAnimationFrame(writeLog);
    }
  }

  // Names arrive URL-encoded ("Thunder+%26+rain"); the operator reads them plain.
  function decodeName(name) {
    try {
      return decodeURIComponent(name.replace(/\+/g, ' '));
    } catch (e) {
      return name;
    }
  }

  function socketAddress() {
    const bracketed = host.includes(':') ? '[' + host + ']' : host;
    const query = key ? '/?key=' + encodeURIComponent(key) : '/';
    return 'ws://' + bracketed + ':' + config.webSocketPort + query;
  }

  function connected() {
    return socket !== null && socket.readyState === WebSocket.OPEN;
  }

  function open() {
    if (socket !== null && socket.readyState <= WebSocket.OPEN) return;
    clearTimeout(retryTimer);
    retryTimer = null;
    const s = new WebSocket(socketAddress());
    socket = s;
    s.onopen = function () {
      if (socket !== s) return;
      retryMs = RETRY_FIRST_MS;
      log('Connected');
      setTimeout(function () {
        if (socket === s) sendMsg('load');
      }, 250);
    };
    s.onclose = function (event) {
      if (socket !== s) return;
      socket = null;
      log('Disconnected' + (event.code === 1008 ? ' (this page\'s address has no valid key)' : ''));
      // Keep trying for as long as the show program is away, a little less often each time.
      retryTimer = setTimeout(function () {
        log('Retry Connect');
        open();
      }, retryMs);
      retryMs = Math.min(retryMs * 2, RETRY_MOST_MS);
    };
    s.onerror = function () {
      if (socket === s) log('Error: no connection to ' + host + ':' + config.webSocketPort);
    };
    s.onmessage = function (event) {
      if (socket === s && typeof event.data === 'string') parsemsg(event.data);
    };
  }

  // A command is sent only over an open connection: one kept back and sent when the connection
  // returns could fire a cue long after the tap.
  function sendMsg(text) {
    if (!connected()) {
      log('Not connected: "' + text + '" not sent');
      if (socket === null) open();
      return false;
    }
    socket.send(text);
    return true;
  }

  // Scrolling waits for the frame, when the layout is being made anyway; asking for it at once
  // would make the page lay itself out twice for every selection.
  let scrollPending = false;
  function scrollToActive() {
    scrollPending = false;
    const rows = grid.rows;
    if (activeRow >= 0 && activeRow < rows.length) rows[activeRow].scrollIntoView({ block: 'nearest' });
  }
  function setActive(row, scroll) {
    const rows = grid.rows;
    if (activeRow >= 0 && activeRow < rows.length) rows[activeRow].classList.remove('active');
    activeRow = row;
    if (row >= 0 && row < rows.length) {
      rows[row].classList.add('active');
      if (scroll && document.visibilityState !== 'visible') {
        scrollToActive();
      } else if (scroll && !scrollPending) {
        scrollPending = true;
        requestAnimationFrame(scrollToActive);
      }
    }
  }

  function fillList(parts, count) {
    grid.textContent = '';
    activeRow = -1;
    log('Loading ' + count);
    for (let p = 0; p < count; p++) {
      if (p + 1 >= parts.length) {
        log('Error with cue ' + p);
        break;
      }
      const tr = document.createElement('tr');
      const line = document.createElement('td');
      line.className = 'line';
      line.textContent = String(p + 1);
      const name = document.createElement('td');
      name.className = 'name';
      name.textContent = decodeName(parts[p + 1]);
      tr.append(line, name);
      tr.dataset.row = String(p);
      grid.appendChild(tr);
    }
    // The program's selection shows once the program has named it ("next" + row).
    if (knownSelection >= 0 && knownSelection < grid.rows.length) setActive(knownSelection, true);
  }

  function parsemsg(text) {
    const parts = text.split('|');
    if (/^\d+$/.test(parts[0])) {
      fillList(parts, Math.min(parseInt(parts[0], 10), 100000));
    } else if (text.startsWith('next')) {
      const row = parseInt(text.substring(4), 10);
      if (!Number.isNaN(row)) {
        selectedRow = row;
        knownSelection = row;
        setActive(row, true);
        log('Next ' + row);
      }
    }
  }

  grid.addEventListener('click', function (event) {
    const tr = event.target.closest('tr');
    if (!tr) return;
    const row = parseInt(tr.dataset.row, 10);
    setActive(row, false);
    if (sendMsg('goto ' + (row + 1))) log('Goto ' + (row + 1));
    selectedRow = row;
  });

  document.querySelectorAll('#buttons button').forEach(function (button) {
    button.addEventListener('click', function () {
      sendMsg(button.dataset.send);
    });
  });

  setTimeout(function () {
    log(host + ':' + config.webSocketPort);
    open();
  }, 500);
  setInterval(function () {
    if (connected()) socket.send('burp');
  }, 30000);
})();
