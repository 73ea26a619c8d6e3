// A BACnet/IP client of the npm package @bacnet-js/client, for the tests of
// the emulator's network side: sends one Who-Is to ADDRESS:PORT alone
// (never a broadcast), optionally with a range, and prints one line per I-Am
// that comes back within a second and a half:
// "iam ADDRESS INSTANCE MAXAPDU SEGMENTATION VENDOR", then "done".
//
//   node bacnet_whois.js ADDRESS PORT [LOW HIGH]
'use strict';
const dgram = require('dgram');
const Bacnet = require('@bacnet-js/client').default;

const [address, portText, lowText, highText] = process.argv.slice(2);
if (!address || !address.startsWith('127.')) {
  console.error('bacnet_whois.js: loopback addresses only');
  process.exit(2);
}
// Our own socket on a free loopback port (the package takes port 0 for its
// default 47808); its broadcast address is the target, so nothing could ever
// leave the loopback network.
const probe = dgram.createSocket('udp4');
probe.bind(0, '127.0.0.1', () => {
  const port = probe.address().port;
  probe.close(() => ask(port));
});

function ask(port) {
  const client = new Bacnet({ port, interface: '127.0.0.1', broadcastAddress: address });
  client.on('iAm', (msg) => {
    const p = msg.payload;
    console.log(`iam ${msg.header.sender.address} ${p.deviceId} ${p.maxApdu} ${p.segmentation} ${p.vendorId}`);
  });
  client.on('error', (err) => console.error('bacnet_whois.js:', err.message));
  client.on('listening', () => {
    const receiver = { address: `${address}:${portText}` };
    if (lowText !== undefined) client.whoIs(receiver, { lowLimit: Number(lowText), highLimit: Number(highText) });
    else client.whoIs(receiver);
    setTimeout(() => {
      console.log('done');
      client.close();
      process.exit(0);
    }, 1500);
  });
}
