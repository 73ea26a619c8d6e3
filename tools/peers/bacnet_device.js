// A BACnet/IP device of the npm package @bacnet-js/client, for the network
// check's tests: binds to ADDRESS (a loopback address) at a free port,
// prints "ready PORT" and answers each Who-Is whose range takes its instance
// with an I-Am sent back to the asker alone (the package does not filter the
// range itself). Ends when its standard input closes.
//
//   node bacnet_device.js ADDRESS INSTANCE VENDOR
'use strict';
const dgram = require('dgram');
const Bacnet = require('@bacnet-js/client').default;

const [address, instanceText, vendorText] = process.argv.slice(2);
if (!address || !address.startsWith('127.')) {
  console.error('bacnet_device.js: loopback addresses only');
  process.exit(2);
}
const instance = Number(instanceText);
const vendor = Number(vendorText);

// A free UDP port on the address, then the device on it.
const probe = dgram.createSocket('udp4');
probe.bind(0, address, () => {
  const port = probe.address().port;
  probe.close(() => {
    const client = new Bacnet({ port, interface: address, broadcastAddress: address });
    client.on('whoIs', (msg) => {
      const { lowLimit, highLimit } = msg.payload || {};
      if (lowLimit !== undefined && highLimit !== undefined && (instance < lowLimit || instance > highLimit)) return;
      // Segmentation 3: none.
      client.iAmResponse(msg.header.sender, instance, 3, vendor);
    });
    client.on('error', (err) => console.error('bacnet_device.js:', err.message));
    client.on('listening', () => console.log(`ready ${port}`));
  });
});
process.stdin.on('end', () => process.exit(0));
process.stdin.resume();
