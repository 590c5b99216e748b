// The page's telnet against what a door (or anything on the network) may
// send it: answers once per option, bytes split anywhere, subnegotiations
// of any length dropped, IAC doubled both ways.
import assert from "node:assert/strict";
import { test } from "node:test";

import { decodeCp437, encodeCp437 } from "./cp437.js";
import { doorwayBytes } from "./keys.js";
import { TelnetFilter } from "./telnet.js";

const IAC = 255, DONT = 254, DO = 253, WONT = 252, WILL = 251, SB = 250, SE = 240;

function filter() {
  const sent = [];
  const telnet = new TelnetFilter((bytes) => sent.push(...bytes));
  return { telnet, sent };
}

test("the door's offers are taken, other options refused, each answered once", () => {
  const { telnet, sent } = filter();
  const offers = [IAC, WILL, 1, IAC, WILL, 3, IAC, WILL, 0, IAC, DO, 0, IAC, DO, 24, IAC, WILL, 31];
  assert.deepEqual([...telnet.receive(Uint8Array.from([...offers, ...offers]))], []);
  assert.deepEqual(sent, [IAC, DO, 1, IAC, DO, 3, IAC, DO, 0, IAC, WILL, 0, IAC, WILL, 24, IAC, DONT, 31]);
});

test("asked for its terminal type, the page says it shows code page 437", () => {
  const { telnet, sent } = filter();
  telnet.receive(Uint8Array.from([IAC, DO, 24, IAC, SB, 24, 1, IAC, SE, IAC, WILL, 42]));
  const is = [IAC, SB, 24, 0, ...Buffer.from("ansi-bbs"), IAC, SE];
  assert.deepEqual(sent, [IAC, WILL, 24, ...is, IAC, DONT, 42]);
});

test("commands split across reads, a doubled IAC and a long subnegotiation leave the text whole", () => {
  const { telnet } = filter();
  const stream = [65, IAC, IAC, 66, IAC, SB, 24, ...new Array(5000).fill(7), IAC, IAC, 9, IAC, SE, 67, IAC, 241, 68];
  let text = [];
  for (let at = 0; at < stream.length; at += 3) text.push(...telnet.receive(Uint8Array.from(stream.slice(at, at + 3))));
  assert.deepEqual(text, [65, IAC, 66, 67, 68]);
});

test("the caller's FFh goes out doubled", () => {
  assert.deepEqual([...TelnetFilter.escape([1, IAC, 2])], [1, IAC, IAC, 2]);
});

test("code page 437 both ways", () => {
  assert.equal(decodeCp437(Uint8Array.from([0x1b, 0x41, 0xc9, 0xcd, 0xbb, 0xb0, 0xdb, 0x9b, 0xea])), "\x1bA╔═╗░█¢Ω");
  assert.equal(encodeCp437("A"), 0x41);
  assert.equal(encodeCp437("é"), 0x82);
  assert.equal(encodeCp437("€"), -1);
});

test("cursor and navigation keys go out as the PC's scan codes, other keys do not", () => {
  const key = (key, extra = {}) => doorwayBytes({ type: "keydown", key, ...extra });
  assert.deepEqual([...key("ArrowRight")], [0, 0x4d]);
  assert.deepEqual([...key("Home")], [0, 0x47]);
  assert.deepEqual([...key("PageDown")], [0, 0x51]);
  assert.equal(key("6"), null);
  assert.equal(key("ArrowRight", { ctrlKey: true }), null);
  assert.equal(doorwayBytes({ type: "keyup", key: "ArrowRight" }), null);
});
