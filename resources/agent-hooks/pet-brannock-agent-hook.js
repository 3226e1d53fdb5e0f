#!/usr/bin/env node
// Kelwick's hook for coding agents (Claude Code, Codex).
//
// The agent runs this script after its lifecycle events with the event as
// JSON on standard input:
//   node pet-brannock-agent-hook.js --source claude-code|codex
// It reads the receiver's address and token from "token.json" beside
// itself (Kelwick rewrites that file whenever either changes), turns the
// agent's event into Kelwick's event members and posts them once to the
// loopback receiver. It never answers for the user: it prints nothing, so
// a PermissionRequest gets no decision and the agent asks as usual, and it
// always exits 0 within about two seconds, receiver or not, so the agent
// never waits on Kelwick.
'use strict';

const fs = require('fs');
const http = require('http');
const path = require('path');

// Whatever happens, the agent carries on.
const DEADLINE_MS = 2000;
const MAX_INPUT_BYTES = 8 * 1024 * 1024;
const MAX_TOKEN_FILE_BYTES = 64 * 1024;
const MAX_TRANSCRIPT_TAIL_BYTES = 512 * 1024;
// The receiver takes bodies of at most 16384 bytes.
const MAX_BODY_BYTES = 16384;
const MAX_SUMMARY_CHARS = 4000;
const MAX_ACTION_CHARS = 500;

function finish() {
  process.exit(0);
}

process.on('uncaughtException', finish);
process.on('unhandledRejection', finish);
setTimeout(finish, DEADLINE_MS).unref();

function sourceArgument(argv) {
  const at = argv.indexOf('--source');
  if (at >= 0 && at + 1 < argv.length && argv[at + 1]) return argv[at + 1];
  const joined = argv.find((a) => a.startsWith('--source='));
  return joined ? joined.slice('--source='.length) : 'unknown';
}

function readInput(done) {
  const chunks = [];
  let size = 0;
  let over = false;
  process.stdin.on('data', (chunk) => {
    if (over) return;
    size += chunk.length;
    if (size > MAX_INPUT_BYTES) {
      over = true;
      process.stdin.destroy();
      finish();
      return;
    }
    chunks.push(chunk);
  });
  process.stdin.on('end', () => {
    if (!over) done(Buffer.concat(chunks).toString('utf8'));
  });
  process.stdin.on('error', finish);
}

function readSmallFile(file, limit) {
  const fd = fs.openSync(file, fs.constants.O_RDONLY | (fs.constants.O_NOFOLLOW || 0));
  try {
    const stat = fs.fstatSync(fd);
    if (!stat.isFile() || stat.size > limit) return null;
    const buffer = Buffer.alloc(stat.size);
    let read = 0;
    while (read < stat.size) {
      const n = fs.readSync(fd, buffer, read, stat.size - read, read);
      if (n === 0) break;
      read += n;
    }
    return buffer.subarray(0, read).toString('utf8');
  } finally {
    fs.closeSync(fd);
  }
}

function connection() {
  const text = readSmallFile(path.join(__dirname, 'token.json'), MAX_TOKEN_FILE_BYTES);
  if (text === null) return null;
  const parsed = JSON.parse(text);
  if (!parsed || typeof parsed.url !== 'string' || typeof parsed.token !== 'string') return null;
  const url = new URL(parsed.url);
  // The token only ever goes to the receiver on this machine.
  if (url.protocol !== 'http:' || url.hostname !== '127.0.0.1') return null;
  return { url, token: parsed.token };
}

function text(value) {
  return typeof value === 'string' ? value : undefined;
}

// The first `count` characters, never splitting a surrogate pair.
function cut(value, count) {
  if (typeof value !== 'string') return value;
  const chars = Array.from(value);
  return chars.length <= count ? value : chars.slice(0, count).join('');
}

// The text of an assistant message in a transcript line, when it has any.
function messageText(content) {
  if (typeof content === 'string') return content;
  if (!Array.isArray(content)) return '';
  return content
    .filter((part) => part && part.type === 'text' && typeof part.text === 'string')
    .map((part) => part.text)
    .join('\n');
}

// The agent's last message of the current turn, from the end of its
// transcript (JSON lines), for agents whose event does not carry it.
function lastAssistantMessageFromTranscript(file) {
  if (typeof file !== 'string' || !path.isAbsolute(file)) return undefined;
  const fd = fs.openSync(file, fs.constants.O_RDONLY | (fs.constants.O_NOFOLLOW || 0));
  let tail;
  try {
    const stat = fs.fstatSync(fd);
    if (!stat.isFile()) return undefined;
    const length = Math.min(stat.size, MAX_TRANSCRIPT_TAIL_BYTES);
    const buffer = Buffer.alloc(length);
    let read = 0;
    while (read < length) {
      const n = fs.readSync(fd, buffer, read, length - read, stat.size - length + read);
      if (n === 0) break;
      read += n;
    }
    tail = buffer.subarray(0, read).toString('utf8');
  } finally {
    fs.closeSync(fd);
  }
  const lines = tail.split('\n');
  for (let i = lines.length - 1; i >= 0; i--) {
    let entry;
    try {
      entry = JSON.parse(lines[i]);
    } catch (e) {
      continue;  // the first line of the tail may be cut
    }
    if (!entry || !entry.message) continue;
    if (entry.type === 'assistant') {
      const found = messageText(entry.message.content).trim();
      if (found) return found;
    } else if (entry.type === 'user' && messageText(entry.message.content).trim()) {
      return undefined;  // the user's prompt: the turn had no message of its own
    }
  }
  return undefined;
}

function lastAssistantMessage(input) {
  const given = text(input.last_assistant_message) || text(input['last-assistant-message']);
  if (given) return given;
  try {
    return lastAssistantMessageFromTranscript(input.transcript_path);
  } catch (e) {
    return undefined;
  }
}

// "Bash: npm test", "Edit: /src/app.js": what the agent wants to do.
function toolSummary(input) {
  const tool = text(input.tool_name);
  if (!tool) return undefined;
  const args = input.tool_input && typeof input.tool_input === 'object' ? input.tool_input : {};
  let detail = text(args.command);
  if (Array.isArray(args.command)) detail = args.command.filter((a) => typeof a === 'string').join(' ');
  detail = detail || text(args.file_path) || text(args.path) || text(args.notebook_path) || text(args.url) ||
    text(args.pattern) || text(args.description);
  return detail ? `${tool}: ${detail}` : tool;
}

// The application the agent runs in, as far as its environment tells:
// the editor's or terminal's own variables, then TERM_PROGRAM as it stands.
function hostHint(env) {
  if (env.TERM_PROGRAM === 'vscode' || env.VSCODE_PID || env.VSCODE_IPC_HOOK_CLI || env.VSCODE_GIT_IPC_HANDLE) {
    return 'vscode';
  }
  if (env.TERM_PROGRAM === 'Apple_Terminal' || env.TERM_PROGRAM === 'iTerm.app') return env.TERM_PROGRAM;
  if (env.KITTY_WINDOW_ID || env.KITTY_PID || env.TERM === 'xterm-kitty') return 'kitty';
  if (env.ALACRITTY_WINDOW_ID || env.ALACRITTY_SOCKET || env.ALACRITTY_LOG) return 'alacritty';
  if (env.KONSOLE_VERSION || env.KONSOLE_DBUS_SESSION) return 'konsole';
  if (env.GNOME_TERMINAL_SCREEN || env.GNOME_TERMINAL_SERVICE) return 'gnome-terminal';
  if (env.XTERM_VERSION) return 'xterm';
  return text(env.TERM_PROGRAM) || undefined;
}

const EVENT_TYPES = {
  UserPromptSubmit: 'prompt-submit',
  Stop: 'stop',
  SessionEnd: 'session-end',
  PermissionRequest: 'permission',
  Notification: 'notification',
  // Codex's notification program reports the end of a turn this way.
  'agent-turn-complete': 'turn-complete',
};

const NOTIFICATION_KINDS = {
  permission_prompt: 'permission',
  idle_prompt: 'idle',
};

// Kelwick's event for the agent's one, or null for events Kelwick has no
// use for.
function eventFor(input, source, env, now) {
  const name = text(input.hook_event_name) || text(input.type);
  const eventType = name && Object.prototype.hasOwnProperty.call(EVENT_TYPES, name) ? EVENT_TYPES[name] : null;
  if (!eventType) return null;
  const event = {
    source,
    eventType,
    cwd: text(input.cwd) || process.cwd(),
    occurredAt: now,
  };
  const session = text(input.session_id) || text(input['thread-id']) || text(input.thread_id);
  if (session) event.sessionId = session;
  if (eventType === 'stop' || eventType === 'turn-complete') {
    const summary = lastAssistantMessage(input);
    if (summary) event.summaryText = cut(summary, MAX_SUMMARY_CHARS);
  }
  if (eventType === 'permission') {
    const action = toolSummary(input);
    if (action) event.actionSummary = cut(action, MAX_ACTION_CHARS);
  }
  if (eventType === 'notification') {
    const type = text(input.notification_type) || text(input.matcher);
    if (type && Object.prototype.hasOwnProperty.call(NOTIFICATION_KINDS, type)) event.kind = NOTIFICATION_KINDS[type];
    const message = text(input.message);
    if (message) event.actionSummary = cut(message, MAX_ACTION_CHARS);
  }
  const host = hostHint(env);
  if (host) event.hostApp = host;
  return event;
}

// The body within the receiver's limit: the long texts give way first.
function bodyFor(event) {
  let body = JSON.stringify(event);
  for (const key of ['summaryText', 'actionSummary']) {
    while (Buffer.byteLength(body) > MAX_BODY_BYTES && typeof event[key] === 'string' && event[key].length > 0) {
      event[key] = cut(event[key], Math.floor(Array.from(event[key]).length / 2));
      if (!event[key]) delete event[key];
      body = JSON.stringify(event);
    }
  }
  return Buffer.byteLength(body) <= MAX_BODY_BYTES ? body : null;
}

function post(target, body) {
  const payload = Buffer.from(body, 'utf8');
  const request = http.request({
    host: '127.0.0.1',
    port: target.url.port,
    path: target.url.pathname,
    method: 'POST',
    agent: false,
    headers: {
      'Content-Type': 'application/json',
      'Content-Length': payload.length,
      Authorization: `Bearer ${target.token}`,
    },
  });
  request.on('response', (response) => {
    response.resume();
    response.on('end', finish);
    response.on('error', finish);
  });
  request.on('error', finish);
  request.on('close', finish);
  request.end(payload);
}

function main() {
  const source = sourceArgument(process.argv.slice(2));
  const now = Date.now();
  readInput((raw) => {
    let input;
    try {
      input = JSON.parse(raw);
    } catch (e) {
      finish();
      return;
    }
    if (!input || typeof input !== 'object' || Array.isArray(input)) {
      finish();
      return;
    }
    const event = eventFor(input, source, process.env, now);
    if (!event) {
      finish();
      return;
    }
    const body = bodyFor(event);
    let target = null;
    try {
      target = connection();
    } catch (e) {
      target = null;
    }
    if (!body || !target) {
      finish();
      return;
    }
    post(target, body);
  });
}

main();
