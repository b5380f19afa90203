// The live weight from pondus-serve: an EventSource on /v1/stream, and the tare and zero
// commands with the service's token. A starting point for a till's own page.
'use strict';

const shown = (id) => document.getElementById(id);

function showReading(reading) {
  shown('weight').textContent = reading.weightText;
  shown('unit').textContent = reading.unit || '';
  shown('tare').textContent = reading.tareText;
  for (const flag of ['stable', 'zero', 'net', 'sellable']) {
    shown(flag).classList.toggle('on', reading[flag]);
  }
  // A reading that is no longer live must not look live.
  document.body.classList.toggle('stale', !reading.fresh || reading.link !== 'online');
  shown('age').textContent = reading.fresh ? '' : 'last reading ' + reading.ageMs + ' ms ago';
}

function showLink(link) {
  shown('link').textContent = link;
  document.body.classList.toggle('offline', link !== 'online');
}

const stream = new EventSource('/v1/stream');
stream.addEventListener('reading', (event) => showReading(JSON.parse(event.data)));
stream.addEventListener('link', (event) => showLink(JSON.parse(event.data).link));
// The service lets a client go that fell behind (a tab in the background, a slow link) and
// says why; EventSource then reconnects by itself (the service asks for a second's pause).
stream.addEventListener('behind', (event) => {
    shown('message').textContent = JSON.parse(event.data).error;
});
stream.addEventListener('error', () => showLink('reconnecting'));

// The token stays in this tab only, and only once the operator typed it.
function token() {
  let value = sessionStorage.getItem('pondusToken');
  if (!value) {
    value = window.prompt('Token of pondus-serve (its token_file):');
    if (value) sessionStorage.setItem('pondusToken', value.trim());
  }
  return value;
}

async function command(name) {
  const value = token();
  if (!value) return;
  shown('message').textContent = name + '...';
  try {
    const response = await fetch('/v1/' + name, {
      method: 'POST',
      headers: {'Authorization': 'Bearer ' + value},
    });
    const body = await response.json();
    if (response.status === 401) sessionStorage.removeItem('pondusToken');
    shown('message').textContent =
        response.ok ? name + ': ' + body.statusText : name + ': ' + body.error;
  } catch (error) {
    shown('message').textContent = name + ': ' + error;
  }
}

shown('tareButton').addEventListener('click', () => command('tare'));
shown('zeroButton').addEventListener('click', () => command('zero'));
shown('forgetButton').addEventListener('click', () => sessionStorage.removeItem('pondusToken'));
