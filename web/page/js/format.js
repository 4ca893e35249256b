// Figures as the reports print them, CSV text, and downloads.

// Whole tenths of a mile from a figure of the service's answers (miles with
// one decimal): sums are formed in tenths, as the reports form them.
export function tenths(miles) {
  return Math.round(Number(miles) * 10);
}

// "1234.5" from 12345 tenths; "1,234.5" with grouping for reading.
export function milesText(tenthsValue, { grouped = false } = {}) {
  const sign = tenthsValue < 0 ? '-' : '';
  const magnitude = Math.abs(tenthsValue);
  let whole = String(Math.floor(magnitude / 10));
  if (grouped) whole = whole.replace(/\B(?=(\d{3})+(?!\d))/g, ',');
  return `${sign}${whole}.${magnitude % 10}`;
}

// Drive time from hours: "5 h 07 min".
export function hoursText(hours) {
  const minutes = Math.round(hours * 60);
  return `${Math.floor(minutes / 60)} h ${String(minutes % 60).padStart(2, '0')} min`;
}

// A place of an answer as the place label shows it: "15201 PITTSBURGH PA".
export function placeText(place) {
  if (!place) return '';
  return [place.zip, place.city, place.state].filter(Boolean).join(' ');
}

// One CSV field (RFC 4180): quoted when it holds a comma, a quote or a line end.
export function csvField(value) {
  const text = value === null || value === undefined ? '' : String(value);
  return /[",\r\n]/.test(text) ? `"${text.replace(/"/g, '""')}"` : text;
}

// CSV text of rows (arrays of fields), CR LF line ends.
export function csvText(rows) {
  return rows.map((row) => row.map(csvField).join(',')).join('\r\n') + '\r\n';
}

// Offers text as a file download.
export function download(name, text, type = 'text/csv') {
  const url = URL.createObjectURL(new Blob([text], { type: `${type};charset=utf-8` }));
  const link = document.createElement('a');
  link.href = url;
  link.download = name;
  link.hidden = true;
  document.body.append(link);
  link.click();
  link.remove();
  setTimeout(() => URL.revokeObjectURL(url), 1000);
}
