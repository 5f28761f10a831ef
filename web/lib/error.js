// The one error type of the package. `status` is the name of the C
// interface's status ("method", "data", "truncated", "memory", "argument"),
// or "crc" when a member decoded whole but its CRC-32 differs.
export class OvrelError extends Error {
  constructor(status, message, details) {
    super(message || status);
    this.name = 'OvrelError';
    this.status = status;
    if (details) Object.assign(this, details);
  }
}
