// The map projection library, vendor/d3-geo.min.js (with d3-array), which
// the pages load as classic scripts before their modules: its functions as a
// module's, or null when it did not load (the page then goes on without its
// map).
const d3 = globalThis.d3;
const loaded = d3 && typeof d3.geoAlbers === 'function' && typeof d3.geoPath === 'function';

export const geoAlbers = loaded ? d3.geoAlbers : null;
export const geoPath = loaded ? d3.geoPath : null;
