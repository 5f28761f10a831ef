// The one error type of the package. `status` is the name of the C
// interface's status ("method", "data", "truncated", "memory", "argument"),
// "crc" for a member whose CRC-32 differs, or "header" for one whose local
// header cannot be read where the directory points.
export class OvrelError extends Error {
  constructor(status, message, details) {
    super(message || status);
    this.name = 'OvrelError';
    this.status = status;
    if (details) Object.assign(this, details);
  }
}
