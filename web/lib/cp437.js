// Names and comments of archives made on DOS are in code page 437; bit 11 of
// a member's flags says its name is UTF-8 instead.
const HIGH_HALF =
  'ÇüéâäàåçêëèïîìÄÅÉæÆôöòûùÿÖÜ¢£¥₧ƒáíóúñÑªº¿⌐¬½¼¡«»' +
  '░▒▓│┤╡╢╖╕╣║╗╝╜╛┐└┴┬├─┼╞╟╚╔╩╦╠═╬╧╨╤╥╙╘╒╓╫╪┘┌█▄▌▐▀' +
  'αßΓπΣσµτΦΘΩδ∞φε∩≡±≥≤⌠⌡÷≈°∙·√ⁿ²■\u00a0';

export function decodeCp437(bytes) {
  let text = '';
  for (let i = 0; i < bytes.length; i++) {
    const b = bytes[i];
    text += b < 0x80 ? String.fromCharCode(b) : HIGH_HALF[b - 0x80];
  }
  return text;
}

const utf8 = new TextDecoder('utf-8');

export function decodeName(bytes, flags) {
  return flags & 0x800 ? utf8.decode(bytes) : decodeCp437(bytes);
}
