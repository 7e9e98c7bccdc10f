// Writes the seed corpus of every fuzz target: fixtures made here, and the
// real sample files that suit each reader, copied at run time.
//
//   fuzz_seeds <corpus folder> <samples folder>
//
// Each target gets <corpus folder>/<target>/; files are named by what they
// hold, so a second run simply replaces them.
#include "foundation/File.h"
#include "foundation/Memory.h"
#include "image/Codec.h"
#include "still/Exif.h"
#include "still/XMP.h"

#include <dirent.h>
#include <libheif/heif.h>
#include <sys/stat.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

static std::string corpusRoot;

static std::string readWhole(const std::string &path) {
  std::string bytes;
  FILE *in = std::fopen(path.c_str(), "rb");
  if (!in) return bytes;
  char buffer[65536];
  size_t n;
  while ((n = std::fread(buffer, 1, sizeof buffer, in)) > 0) bytes.append(buffer, n);
  std::fclose(in);
  return bytes;
}

static void writeSeed(const char *target, const std::string &name, const std::string &bytes) {
  std::string folder = corpusRoot + "/" + target;
  mkdir(folder.c_str(), 0755);
  FILE *out = std::fopen((folder + "/" + name).c_str(), "wb");
  if (!out) return;
  std::fwrite(bytes.data(), 1, bytes.size(), out);
  std::fclose(out);
}

static void writeSeeds(const char *target, const std::vector<std::string> &texts) {
  for (size_t i = 0; i < texts.size(); i++)
    writeSeed(target, "made-" + std::to_string(i), texts[i]);
}

static std::string getExtension(const std::string &name) {
  size_t dot = name.rfind('.');
  std::string ext = dot == std::string::npos ? "" : name.substr(dot + 1);
  for (char &c : ext) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return ext;
}

// --- Text readers ---

static void makeXMLSeeds(const std::vector<std::string> &packets) {
  writeSeeds("fuzz_xml",
             {"<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<!DOCTYPE update SYSTEM \"u.dtd\">\n"
              "<update version=\"3.12\" date='2026-01-01'><!-- newest -->\n"
              "  <text>Fish &amp; chips &lt;b&gt; &amp;lt; &#233;</text>\n"
              "  <![CDATA[raw <text> & more]]><empty a=\"x>y\"/>\n</update>\n",
              "<?xpacket begin='\xEF\xBB\xBF' id='W5M0MpCehiHzreSzNTczkc9d'?>\n"
              "<x:xmpmeta xmlns:x=\"adobe:ns:meta/\"><rdf:RDF xmlns:rdf=\"r\">"
              "<rdf:Description rdf:about=\"\" GPano:ProjectionType=\"equirectangular\">"
              "<GPano:PoseHeadingDegrees>12.5</GPano:PoseHeadingDegrees>"
              "</rdf:Description></rdf:RDF></x:xmpmeta>\n<?xpacket end='w'?>",
              "<a><b><c/></b></a><a/>", "<?xml version='1.0'?>", "<a></b>", "<!ENTITY x>"});
  for (size_t i = 0; i < packets.size(); i++)
    writeSeed("fuzz_xml", "xmp-" + std::to_string(i), packets[i]);
}

static void makeIniSeeds() {
  // Section, key, value and a second key, each ended by "\\x" as the
  // target's data provider reads them, then the file; the last byte is the
  // buffer size.
  std::string names = "AppBase\\xUnits\\x1\\xZoom\\x";
  writeSeeds("fuzz_ini",
             {names + "[AppBase]\r\nUnits=0\r\nZoom=3\r\n\r\n[Window]\r\nX=10\r\n@",
              names + "; comment\n[appbase]\nunits = 2 \nzoom\n[AppBase]\nUnits=9\n\x05",
              names + "Units=1\n[AppBase\n=\n[]\nx=y=z\n\x30",
              "PanView\\xFov\\x90\\xFov\\x[PanView]\nFOV=45\n\x02"});
}

static void makeCommandSeeds() {
  writeSeeds("fuzz_cmdline",
             {"-diag \"my pano.jpg\" 'it''s.jpg'", "  a  b ", "\"unclosed", "'a''' \"\"\"\" x",
              std::string(300, 'x') + " tail", "\"" + std::string(300, 'q') + "\" -log"});
}

static void makeCoordinateSeeds() {
  std::vector<std::string> texts = {"51.5 -0.25",
                                    "N51.5 W0.25",
                                    "51.5N, 0.25W",
                                    "51\xBA"
                                    "30'N 0\xBA"
                                    "15'W",
                                    "51:30:00 -0:15:00",
                                    "51\xBA"
                                    "30'00\"N 0\xBA"
                                    "15'00\"W",
                                    "51 30 N 0 15 W",
                                    "51.5N0.25W",
                                    "N51.5S 0",
                                    "51.5\xBA"
                                    "30'N 0W",
                                    "91 0",
                                    "45 181",
                                    "45",
                                    "45 10 x",
                                    "30T 453312 4797966",
                                    "  ",
                                    "-90",
                                    "360",
                                    "12 x",
                                    "+.5",
                                    "1e3",
                                    "-21000000"};
  writeSeeds("fuzz_coords", texts);
  writeSeeds("fuzz_utm",
             {"21H 367566 6168688", "30 T 453312 4797966", " 30  t  453300 4798000 ",
              "61U 500000 5000000", "31I 500000 5000000", "31 UU 500000 5000000",
              "31U 5000x0 5000000", "31U 1 2 3", "001C 500000 1000000", "30T 4e5 4797966"});
}

// --- Picture readers ---

// A small picture with a colour ramp, packed as JPEG or PNG by our encoders.
static std::string makePackedPicture(int packType, uint32_t x, uint32_t y) {
  int rc = 0;
  Image *image = makeImage(nullptr, &rc, TRGB32, x, y);
  if (!image) return {};
  for (uint32_t j = 0; j < y; j++)
    for (uint32_t i = 0; i < x; i++) {
      uint8_t *pel = getImagePel(image, i, j);
      pel[0] = 0;
      pel[1] = static_cast<uint8_t>(i * 255 / x);
      pel[2] = static_cast<uint8_t>(j * 255 / y);
      pel[3] = static_cast<uint8_t>((i + j) & 255);
    }
  int64_t length = 0;
  uint8_t *bytes = getImagePacked(image, &length, packType);
  std::string packed = bytes ? std::string(reinterpret_cast<char *>(bytes), length) : "";
  freeImage(image);
  return packed;
}

// A JPEG segment of that marker holding body.
static std::string makeSegment(uint8_t marker, const std::string &body) {
  size_t n = body.size() + 2;
  return std::string{'\xFF', static_cast<char>(marker), static_cast<char>(n >> 8),
                     static_cast<char>(n & 255)} +
         body;
}

// The JPEG with extra segments put straight after its start marker.
static std::string insertSegments(const std::string &jpeg, const std::string &segments) {
  return jpeg.size() < 2 ? jpeg : jpeg.substr(0, 2) + segments + jpeg.substr(2);
}

static void putBig32(std::string &s, size_t at, uint32_t v) {
  for (int k = 0; k < 4; k++) s[at + k] = static_cast<char>(v >> (24 - 8 * k));
}

// A bare profile whose one tag is a "desc" multi-localised text, which is
// how an sRGB profile names itself.
static std::string makeDescProfile(const char *name) {
  std::string text;
  for (const char *p = name; *p; p++) text += std::string{'\0', *p};
  std::string mluc =
      "mluc" + std::string(4, '\0') + std::string(8, '\0') + "enUS" + std::string(8, '\0') + text;
  putBig32(mluc, 8, 1);
  putBig32(mluc, 12, 12);
  putBig32(mluc, 20, static_cast<uint32_t>(text.size()));
  putBig32(mluc, 24, 28);
  std::string profile(144, '\0');
  putBig32(profile, 128, 1);
  profile.replace(132, 4, "desc");
  putBig32(profile, 136, 144);
  putBig32(profile, 140, static_cast<uint32_t>(mluc.size()));
  profile += mluc;
  putBig32(profile, 0, static_cast<uint32_t>(profile.size()));
  profile.replace(36, 4, "acsp");
  return profile;
}

// The profile split over count "ICC_PROFILE" APP2 segments.
static std::string makeICCSegments(const std::string &profile, int count) {
  std::string segments;
  size_t part = (profile.size() + count - 1) / count;
  for (int s = 0; s < count; s++) {
    std::string body = std::string("ICC_PROFILE", 12) + static_cast<char>(s + 1) +
                       static_cast<char>(count) + profile.substr(s * part, part);
    segments += makeSegment(0xE2, body);
  }
  return segments;
}

// Exif data made by our writer for a picture of x by y, as an APP1 segment.
static std::string makeExifSegment(const std::string &folder, int x, int y) {
  Exif *exif = makeExif(nullptr, x, y, nullptr);
  if (!exif) return {};
  setExifString(exif, META_MAKE, "Skylumen");
  setExifNumber(exif, META_LATITUDE, -33.85);
  setExifNumber(exif, META_LONGITUDE, 151.2);
  setExifNumber(exif, META_ALTITUDE, 12.5);
  setExifNumber(exif, META_BEARING, 270);
  setExifNumber(exif, META_FOCAL, 4.2);
  setExifNumber(exif, META_APERTURE, 2.8);
  setExifString(exif, META_TIMESTAMP, "2026:12:13 18:00:00");
  std::string path = folder + "/exif.app1";
  File *file = makeFile(nullptr, path.c_str(), FILE_READWRITE);
  int rc = writeExifMetaFile(exif, file);
  freeFile(file);
  freeExif(exif);
  std::string segment = rc == 0 ? readWhole(path) : "";
  std::remove(path.c_str());
  return segment;
}

// An XMP APP1 segment holding the packet.
static std::string makeXMPSegment(const std::string &packet) {
  return makeSegment(0xE1, std::string(XMP_SEGMENT_ID, XMP_SEGMENT_ID_BYTES) + packet);
}

// A packet laid out as this program writes it for a 33 x 17 sphere, with the
// initial view, and one giving its properties as attributes.
static std::string makeXMPPacket(bool attributes) {
  std::string head = "<?xpacket begin=\"\"id=\"W5M0MpCehiHzreSzNTczkc9d\"?>"
                     "<x:xmpmeta xmlns:x=\"adobe:ns:meta/\" xmptk=\"Skylumen 3.11\"> "
                     "<rdf:RDF xmlns:rdf=\"http://www.w3.org/1999/02/22-rdf-syntax-ns#\">"
                     "  <rdf:Description rdf:about=\"\"   "
                     "xmlns:GPano=\"http://ns.google.com/photos/1.0/panorama/\"";
  std::string tail = " </rdf:Description></rdf:RDF></x:xmpmeta><?xpacket end=\"r\"?>\r\n";
  if (attributes)
    return head +
           " GPano:ProjectionType=\"equirectangular\" GPano:PoseHeadingDegrees=\"90\""
           " GPano:InitialCameraDolly=\"-0.5\">"
           "<GPano:PoseHeadingDegrees><![CDATA[45]]></GPano:PoseHeadingDegrees>" +
           tail;
  return head +
         ">  <GPano:ProjectionType>equirectangular</GPano:ProjectionType>"
         "  <GPano:UsePanoramaViewer>True</GPano:UsePanoramaViewer>"
         "  <GPano:CroppedAreaImageWidthPixels>33</GPano:CroppedAreaImageWidthPixels>"
         "  <GPano:CroppedAreaImageHeightPixels>17</GPano:CroppedAreaImageHeightPixels>"
         "  <GPano:FullPanoWidthPixels>34</GPano:FullPanoWidthPixels>"
         "  <GPano:FullPanoHeightPixels>17</GPano:FullPanoHeightPixels>"
         "  <GPano:CroppedAreaLeftPixels>0</GPano:CroppedAreaLeftPixels>"
         "  <GPano:CroppedAreaTopPixels>0</GPano:CroppedAreaTopPixels>"
         "  <GPano:PoseHeadingDegrees>12.5</GPano:PoseHeadingDegrees>"
         "  <GPano:PosePitchDegrees>-3</GPano:PosePitchDegrees>"
         "  <GPano:PoseRollDegrees>1.5</GPano:PoseRollDegrees>"
         "  <GPano:InitialViewHeadingDegrees>180</GPano:InitialViewHeadingDegrees>"
         "  <GPano:InitialViewPitchDegrees>10</GPano:InitialViewPitchDegrees>"
         "  <GPano:InitialViewRollDegrees>0</GPano:InitialViewRollDegrees>"
         "  <GPano:InitialCameraDolly>0.5</GPano:InitialCameraDolly>"
         "  <xmp:CreatorTool>Skylumen 3.11</xmp:CreatorTool>" +
         tail;
}

// The JPEG less its JFIF APP0 segment when that comes first.
static std::string removeJFIF(const std::string &jpeg) {
  if (jpeg.size() < 6 || jpeg.compare(2, 2, "\xFF\xE0") != 0) return jpeg;
  size_t length = static_cast<uint8_t>(jpeg[4]) << 8 | static_cast<uint8_t>(jpeg[5]);
  return jpeg.substr(0, 2) + jpeg.substr(4 + length);
}

// The JPEG with segments put after its JFIF APP0 segment (or its SOI).
static std::string insertAfterJFIF(const std::string &jpeg, const std::string &segments) {
  std::string bare = removeJFIF(jpeg);
  size_t at = 2 + jpeg.size() - bare.size();
  return jpeg.substr(0, at) + segments + jpeg.substr(at);
}

// JPEGs with our Exif and XMP, one Exif-first without JFIF, one whose XMP
// comes too late to be read, and one with an unterminated segment.
static void makeStillSeeds(const std::string &jpeg, const std::string &png,
                           const std::string &exif) {
  std::string xmp = makeXMPSegment(makeXMPPacket(false));
  std::string attributes = makeXMPSegment(makeXMPPacket(true));
  std::string both = insertAfterJFIF(jpeg, exif + xmp);
  std::string exifFirst = insertSegments(removeJFIF(jpeg), exif + attributes);
  size_t dqt = jpeg.find("\xFF\xDB");
  if (dqt != std::string::npos && dqt + 4 <= jpeg.size())
    dqt += 2 + (static_cast<uint8_t>(jpeg[dqt + 2]) << 8 | static_cast<uint8_t>(jpeg[dqt + 3]));
  std::string late = dqt > jpeg.size() ? jpeg : jpeg.substr(0, dqt) + xmp + jpeg.substr(dqt);
  std::string cut = both.substr(0, both.size() / 3);
  writeSeeds("fuzz_xmp", {both, exifFirst, late, cut});
  writeSeeds("fuzz_stillwalk", {both, exifFirst, late, cut, png});
}

// --- HEIF ---

// libheif's HEVC encoder (x265) keeps a few blocks of its own to the end;
// they are no finding of this program.
extern "C" const char *__lsan_default_suppressions() {
  return "leak:libx265.so\n";
}

static heif_error appendHEIFBytes(heif_context *, const void *data, size_t size, void *out) {
  static_cast<std::string *>(out)->append(static_cast<const char *>(data), size);
  return heif_error{heif_error_Ok, heif_suberror_Unspecified, ""};
}

// A 33 x 17 colour ramp (with a transparent corner when alpha is set)
// encoded by libheif in that format with the Exif payload and XMP packet
// attached when given; empty when there is no encoder for the format.
static std::string makeHEIFPicture(heif_compression_format format, bool alpha,
                                   const std::string &exif, const std::string &xmp) {
  const int w = 33, h = 17, n = alpha ? 4 : 3;
  heif_context *context = heif_context_alloc();
  heif_encoder *encoder = nullptr;
  heif_image *image = nullptr;
  heif_image_handle *handle = nullptr;
  std::string bytes;
  if (heif_context_get_encoder_for_format(context, format, &encoder).code == heif_error_Ok &&
      heif_image_create(w, h, heif_colorspace_RGB,
                        alpha ? heif_chroma_interleaved_RGBA : heif_chroma_interleaved_RGB, &image)
              .code == heif_error_Ok &&
      heif_image_add_plane(image, heif_channel_interleaved, w, h, 8).code == heif_error_Ok) {
    int stride = 0;
    uint8_t *plane = heif_image_get_plane(image, heif_channel_interleaved, &stride);
    for (int r = 0; r < h; r++)
      for (int i = 0; i < w; i++) {
        uint8_t *p = plane + r * stride + i * n;
        p[0] = uint8_t(i * 255 / w), p[1] = uint8_t(r * 255 / h), p[2] = uint8_t((i + r) * 5);
        if (alpha) p[3] = i < 8 && r < 8 ? 0 : 255;
      }
    heif_encoder_set_lossy_quality(encoder, 60);
    if (heif_context_encode_image(context, image, encoder, nullptr, &handle).code ==
        heif_error_Ok) {
      if (!exif.empty())
        heif_context_add_exif_metadata(context, handle, exif.data(), int(exif.size()));
      if (!xmp.empty()) heif_context_add_XMP_metadata(context, handle, xmp.data(), int(xmp.size()));
      heif_writer writer = {1, appendHEIFBytes};
      heif_context_write(context, &writer, &bytes);
    }
  }
  heif_image_handle_release(handle);
  heif_image_release(image);
  if (encoder) heif_encoder_release(encoder);
  heif_context_free(context);
  return bytes;
}

// HEIC and AVIF pictures with and without alpha and metadata, and one cut
// short.
static void makeHEIFSeeds(const std::string &exifSegment) {
  std::string exif = exifSegment.size() > 4 ? exifSegment.substr(4) : "";
  std::string xmp = makeXMPPacket(false);
  std::vector<std::string> seeds;
  for (heif_compression_format format : {heif_compression_HEVC, heif_compression_AV1}) {
    std::string full = makeHEIFPicture(format, false, exif, xmp);
    if (full.empty()) continue;
    seeds.push_back(full);
    seeds.push_back(full.substr(0, full.size() / 2));
    seeds.push_back(makeHEIFPicture(format, true, "", ""));
  }
  writeSeeds("fuzz_heif", seeds);
}

static void makePictureSeeds(const std::string &icc) {
  std::string jpeg = makePackedPicture(PT_JPG, 33, 17), png = makePackedPicture(PT_PNG, 9, 5);
  writeSeeds("fuzz_packed", {jpeg, png, makePackedPicture(PT_JPG, 1, 1)});
  std::string srgb = makeDescProfile("sRGB IEC61966-2.1");
  writeSeeds("fuzz_icc", {srgb, insertSegments(jpeg, makeICCSegments(srgb, 1)),
                          insertSegments(jpeg, makeICCSegments(makeDescProfile("Wide"), 2))});
  if (!icc.empty())
    writeSeed("fuzz_icc", "made-split", insertSegments(jpeg, makeICCSegments(icc, 3)));
  std::string exif = makeExifSegment(corpusRoot, 33, 17);
  writeSeeds("fuzz_exif", {insertSegments(jpeg, exif) + "\x21\x00\x11\x00"});
  makeStillSeeds(jpeg, png, exif);
  makeHEIFSeeds(exif);
}

// What the samples give beyond copies of themselves.
struct SampleFinds {
  std::vector<std::string> packets; // XMP packets, for the XML reader
  std::string profile;              // the first ICC profile file
};

// The sample to every target that reads its kind; its XMP packet or profile
// to the finds.
static void copySample(const std::string &path, SampleFinds &finds) {
  std::string name = path.substr(path.rfind('/') + 1), ext = getExtension(name);
  std::string bytes = readWhole(path);
  if (ext == "jpg" || ext == "jpeg") {
    for (const char *target :
         {"fuzz_packed", "fuzz_icc", "fuzz_exif", "fuzz_xmp", "fuzz_stillwalk"})
      writeSeed(target, name, bytes);
  } else if (ext == "png") {
    writeSeed("fuzz_packed", name, bytes);
    writeSeed("fuzz_stillwalk", name, bytes);
  } else if (ext == "heic" || ext == "heif" || ext == "avif") {
    writeSeed("fuzz_heif", name, bytes);
  } else if (ext == "icc") {
    writeSeed("fuzz_icc", name, bytes);
    if (finds.profile.empty()) finds.profile = bytes;
  }
  size_t begin = bytes.find("<?xpacket begin"), end = bytes.find("<?xpacket end");
  if (begin != std::string::npos && end != std::string::npos && end > begin)
    end = bytes.find('>', end);
  if (begin != std::string::npos && end != std::string::npos && end > begin)
    finds.packets.push_back(bytes.substr(begin, end + 1 - begin));
}

// Every sample file in the folder and its subfolders.
static void copySamples(const std::string &folder, SampleFinds &finds) {
  DIR *dir = opendir(folder.c_str());
  if (!dir) return;
  while (dirent *entry = readdir(dir)) {
    std::string name = entry->d_name, path = folder + "/" + name;
    struct stat info;
    if (name[0] == '.' || stat(path.c_str(), &info) != 0) continue;
    if (S_ISDIR(info.st_mode))
      copySamples(path, finds);
    else if (S_ISREG(info.st_mode))
      copySample(path, finds);
  }
  closedir(dir);
}

int main(int argc, char **argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: fuzz_seeds <corpus folder> <samples folder>\n");
    return 2;
  }
  corpusRoot = argv[1];
  mkdir(corpusRoot.c_str(), 0755);
  makeIniSeeds();
  makeCommandSeeds();
  makeCoordinateSeeds();
  SampleFinds finds;
  copySamples(argv[2], finds);
  makeXMLSeeds(finds.packets);
  makePictureSeeds(finds.profile);
  return 0;
}
