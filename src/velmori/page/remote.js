// The web remote page: shows the show program's cue list, follows its selection and what is
// playing, and sends the transport buttons' commands over one WebSocket connection, which it opens
// again whenever it drops (less and less often, up to every 30 s, while the program keeps refusing
// it). The connection carries the key of this page's address; without it the show program refuses
// the page, and the page says why.
'use strict';

(function () {
  const config = window.velmoriConfig || { webSocketPort: 62002 };
  const key = new URLSearchParams(window.location.search).get('key') || '';
  // An IPv6 host comes bracketed ("[::1]"); the brackets are put back when the address is built.
  const host = (window.location.hostname || '127.0.0.1').replace(/^\[(.*)\]$/, '$1');
  const LOG_LINES = 200;
  const RETRY_FIRST_MS = 250;
  const RETRY_MOST_MS = 30000;
  const MESSAGE_MS = 6000;

  const grid = document.querySelector('#grid tbody');
  const logBox = document.getElementById('log');
  const stateText = document.getElementById('state');
  const messageBox = document.getElementById('message');
  const playingBox = document.getElementById('playing');
  const buttons = document.querySelectorAll('.controls button');
  let socket = null;
  let retryMs = RETRY_FIRST_MS;
  let retryTimer = null;
  let accepted = false;
  let selectedRow = 0;
  let activeRow = -1;
  let knownSelection = -1;
  let messageTimer = null;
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

  document.getElementById('btnLog').addEventListener('click', function () {
    logBox.hidden = !logBox.hidden;
    this.setAttribute('aria-pressed', String(!logBox.hidden));
  });

  function showMessage(text) {
    messageBox.textContent = text;
    messageBox.hidden = false;
    clearTimeout(messageTimer);
    messageTimer = setTimeout(function () { messageBox.hidden = true; }, MESSAGE_MS);
  }

  function setOnline(online, text) {
    document.body.classList.toggle('offline', !online);
    stateText.textContent = text;
    buttons.forEach(function (b) { b.disabled = !online; });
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

  function scheduleRetry(why) {
    const seconds = Math.round(retryMs / 100) / 10;
    setOnline(false, 'Not connected: ' + why + ' Trying again in ' + seconds + ' s.');
    retryTimer = setTimeout(function () {
      log('Retry Connect');
      open();
    }, retryMs);
    // A refused page or an absent program is asked less and less often; only a page the program
    // accepted starts again from the shortest wait.
    retryMs = Math.min(retryMs * 2, RETRY_MOST_MS);
  }

  function open() {
    if (socket !== null && socket.readyState <= WebSocket.OPEN) return;
    clearTimeout(retryTimer);
    retryTimer = null;
    const s = new WebSocket(socketAddress());
    socket = s;
    accepted = false;
    s.onopen = function () {
      if (socket !== s) return;
      log('Connected');
      setOnline(true, 'Connected to the show');
      setTimeout(function () {
        if (socket === s) sendMsg('load');
      }, 250);
    };
    s.onclose = function (event) {
      if (socket !== s) return;
      socket = null;
      playingBox.hidden = true;
      let why = 'the show program does not answer.';
      if (event.code === 1008) why = 'the show program refused this page: ' + (event.reason || 'not allowed') + '.';
      else if (accepted) why = 'the connection to the show program was lost.';
      log('Disconnected' + (event.code === 1008 ? ' (' + (event.reason || 'refused') + ')' : ''));
      scheduleRetry(why);
    };
    s.onerror = function () {
      if (socket === s) log('Error: no connection to ' + host + ':' + config.webSocketPort);
    };
    s.onmessage = function (event) {
      if (socket !== s || typeof event.data !== 'string') return;
      if (!accepted) {
        accepted = true;
        retryMs = RETRY_FIRST_MS;
      }
      parsemsg(event.data);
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

  // The standby cue stays in the middle of the list, so the cues around it can be read. Scrolling
  // waits for the frame, when the layout is being made anyway.
  let scrollPending = false;
  function scrollToActive() {
    scrollPending = false;
    const rows = grid.rows;
    if (activeRow >= 0 && activeRow < rows.length) rows[activeRow].scrollIntoView({ block: 'center' });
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

  // "playing|row,elapsed,remaining|...": the cues sounding now with their times.
  function showPlaying(parts) {
    playingBox.textContent = '';
    for (const part of parts) {
      const [row, elapsed, remaining] = part.split(',').map(decodeName);
      const r = parseInt(row, 10);
      if (Number.isNaN(r)) continue;
      const line = document.createElement('div');
      line.className = 'cue';
      const name = document.createElement('span');
      name.className = 'name';
      const cell = grid.rows[r] ? grid.rows[r].cells[1] : null;
      name.textContent = (r + 1) + ' ' + (cell ? cell.textContent : '');
      const time = document.createElement('span');
      time.className = 'time';
      time.textContent = elapsed || '';
      const left = document.createElement('span');
      left.className = 'left';
      left.textContent = remaining ? '-' + remaining : '';
      line.append(name, time, left);
      playingBox.appendChild(line);
    }
    playingBox.hidden = playingBox.childElementCount === 0;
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
    } else if (text.startsWith('error ')) {
      // A command of this page that the program could not run: the operator holding the phone
      // must see it, and the next tap works as always.
      log(text);
      showMessage(text.substring(6));
    } else if (parts[0] === 'playing') {
      showPlaying(parts.slice(1));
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

  buttons.forEach(function (button) {
    button.addEventListener('click', function () {
      sendMsg(button.dataset.send);
    });
  });

  setOnline(false, 'Connecting to the show…');
  setTimeout(function () {
    log(host + ':' + config.webSocketPort);
    open();
  }, 500);
  setInterval(function () {
    if (connected()) socket.send('burp');
  }, 30000);
})();
