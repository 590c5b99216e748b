// A board's call to the door, made as the boards' door modules make it,
// with the same client packages: the caller's side is this program's
// standard input and output (a socket the test holds).
//
//   node call.js rlogin HOST PORT CLIENT_USER SERVER_USER TERMINAL_TYPE TERMINAL_SPEED
//     the npm rlogin client, its options as ENiGMA½'s combatnet and goldmine
//     modules set them;
//   node call.js ssh HOST PORT USER PASSWORD TO_HOST TO_PORT HANDSHAKE_HEX
//     the npm ssh2 client as ENiGMA½'s door_party and archaicnet modules
//     use it: a password log-in, forwardOut to the rlogin port, and the
//     module's own handshake bytes written on the forwarded stream.
'use strict';
const [mode, ...args] = process.argv.slice(2);

function relay(write, end) {
  process.stdin.on('data', (data) => write(data));
  process.stdin.on('end', end);
}

function fail(what, error) {
  process.stderr.write(what + ': ' + (error && error.message ? error.message : error) + '\n');
  process.exit(2);
}

if (mode === 'rlogin') {
  const RLogin = require('rlogin');
  const [host, port, clientUsername, serverUsername, terminalType, terminalSpeed] = args;
  // A speed of digits is a number, as combatnet gives it; goldmine gives
  // an empty one, which the package complains of and sends all the same.
  const speed = /^[0-9]+$/.test(terminalSpeed) ? Number(terminalSpeed) : terminalSpeed;
  const client = new RLogin({clientUsername, serverUsername, host, port: Number(port), terminalType,
                             terminalSpeed: speed});
  client.on('data', (data) => process.stdout.write(data));
  client.on('error', (error) => {
    if (typeof error === 'string' && error.startsWith('RLogin: invalid')) return;
    fail('rlogin', error);
  });
  client.on('disconnect', () => process.exit(0));
  client.on('connect', (ok) => {
    if (!ok) return;
    relay((data) => client.send(data), () => client.disconnect());
  });
  client.connect();
} else if (mode === 'ssh') {
  const {Client} = require('ssh2');
  const [host, port, username, password, toHost, toPort, handshakeHex] = args;
  const connection = new Client();
  connection.on('error', (error) => fail('ssh', error));
  connection.on('ready', () => {
    connection.forwardOut('127.0.0.1', 0, toHost, Number(toPort), (error, stream) => {
      if (error) fail('forwardOut', error);
      stream.write(Buffer.from(handshakeHex, 'hex'));
      stream.on('data', (data) => process.stdout.write(data));
      stream.on('close', () => {
        connection.end();
        process.exit(0);
      });
      relay((data) => stream.write(data), () => stream.end());
    });
  });
  connection.connect({host, port: Number(port), username, password, readyTimeout: 20000});
} else {
  fail('usage', 'call.js rlogin|ssh ...');
}
