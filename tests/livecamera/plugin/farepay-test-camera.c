/* A camera for the tests: a GStreamer device provider that lists one video source, which plays a
 * clip of grey frames as a live YUY2 camera at 30 frames a second. Media frameworks that list
 * GStreamer's devices (Qt Multimedia's GStreamer backend) take it for a webcam, so the
 * application's own camera path runs in the suite on machines without a camera.
 *
 * The clip: FAREPAY_TEST_CAMERA_CLIP names a folder with a subfolder per size the camera offers
 * ("640x480", "1280x720"), each holding the frames as binary PGM files played in name order; the
 * last one stays on. Without the variable (or frames) there is no camera. Frames are stamped
 * with the pipeline's running time when they are made, as a real camera's are. */

#include <gst/base/gstpushsrc.h>
#include <gst/gst.h>
#include <gst/video/video.h>
#include <stdio.h>
#include <string.h>

#define FPS 30
#define PACKAGE "farepay"

/* ---- the clip ---- */

typedef struct {
    int width, height;
    GPtrArray* frames; /* of guint8*, width * height grey bytes each */
} Clip;

static gboolean read_pgm(const char* path, int* width, int* height, guint8** pixels) {
    FILE* f = fopen(path, "rb");
    if (!f) return FALSE;
    int w = 0, h = 0, max = 0;
    gboolean ok = fscanf(f, "P5 %d %d %d", &w, &h, &max) == 3 && w > 0 && h > 0 && max == 255 && fgetc(f) != EOF;
    if (ok) {
        *pixels = g_malloc((gsize)w * (gsize)h);
        ok = fread(*pixels, 1, (size_t)w * (size_t)h, f) == (size_t)w * (size_t)h;
        if (!ok) g_free(*pixels);
    }
    fclose(f);
    *width = w, *height = h;
    return ok;
}

static gint compare_names(gconstpointer a, gconstpointer b) { return strcmp(*(const char* const*)a, *(const char* const*)b); }

/* The frames of one size's folder, or FALSE. */
static gboolean load_clip(const char* folder, Clip* clip) {
    GDir* dir = g_dir_open(folder, 0, NULL);
    if (!dir) return FALSE;
    GPtrArray* names = g_ptr_array_new_with_free_func(g_free);
    for (const char* n; (n = g_dir_read_name(dir));)
        if (g_str_has_suffix(n, ".pgm")) g_ptr_array_add(names, g_build_filename(folder, n, NULL));
    g_dir_close(dir);
    g_ptr_array_sort(names, compare_names);
    clip->frames = g_ptr_array_new_with_free_func(g_free);
    clip->width = clip->height = 0;
    for (guint i = 0; i < names->len; ++i) {
        int w, h;
        guint8* pixels;
        if (!read_pgm(g_ptr_array_index(names, i), &w, &h, &pixels)) continue;
        if (clip->frames->len > 0 && (w != clip->width || h != clip->height)) {
            g_free(pixels);
            continue;
        }
        clip->width = w, clip->height = h;
        g_ptr_array_add(clip->frames, pixels);
    }
    g_ptr_array_unref(names);
    if (clip->frames->len == 0) {
        g_ptr_array_unref(clip->frames);
        clip->frames = NULL;
        return FALSE;
    }
    return TRUE;
}

/* The sizes the clip folder holds, as YUY2 caps at 30 frames a second; NULL when none. */
static GstCaps* clip_caps(void) {
    const char* root = g_getenv("FAREPAY_TEST_CAMERA_CLIP");
    if (!root) return NULL;
    GDir* dir = g_dir_open(root, 0, NULL);
    if (!dir) return NULL;
    GstCaps* caps = gst_caps_new_empty();
    for (const char* n; (n = g_dir_read_name(dir));) {
        int w = 0, h = 0;
        if (sscanf(n, "%dx%d", &w, &h) != 2 || w <= 0 || h <= 0) continue;
        gst_caps_append_structure(caps, gst_structure_new("video/x-raw", "format", G_TYPE_STRING, "YUY2", "width", G_TYPE_INT, w,
                                                          "height", G_TYPE_INT, h, "framerate", GST_TYPE_FRACTION, FPS, 1, NULL));
    }
    g_dir_close(dir);
    if (gst_caps_is_empty(caps)) {
        gst_caps_unref(caps);
        return NULL;
    }
    return caps;
}

/* ---- the source element ---- */

typedef struct {
    GstPushSrc parent;
    Clip clip;
    guint64 sent;
    gint64 started; /* monotonic microseconds of the first frame */
} FarepayCamSrc;

typedef struct {
    GstPushSrcClass parent_class;
} FarepayCamSrcClass;

G_DEFINE_TYPE(FarepayCamSrc, farepay_cam_src, GST_TYPE_PUSH_SRC)

static GstCaps* src_get_caps(GstBaseSrc* base, GstCaps* filter) {
    (void)base;
    GstCaps* caps = clip_caps();
    if (!caps) caps = gst_caps_new_empty();
    if (filter) {
        GstCaps* both = gst_caps_intersect_full(filter, caps, GST_CAPS_INTERSECT_FIRST);
        gst_caps_unref(caps);
        caps = both;
    }
    return caps;
}

static gboolean src_set_caps(GstBaseSrc* base, GstCaps* caps) {
    FarepayCamSrc* self = (FarepayCamSrc*)base;
    GstVideoInfo info;
    if (!gst_video_info_from_caps(&info, caps)) return FALSE;
    char* folder = g_strdup_printf("%s/%dx%d", g_getenv("FAREPAY_TEST_CAMERA_CLIP"), info.width, info.height);
    if (self->clip.frames) g_ptr_array_unref(self->clip.frames);
    self->clip.frames = NULL;
    const gboolean ok = load_clip(folder, &self->clip);
    g_free(folder);
    if (!ok) return FALSE;
    gst_base_src_set_blocksize(base, (guint)(2 * self->clip.width * self->clip.height));
    self->sent = 0;
    return TRUE;
}

static GstFlowReturn src_fill(GstPushSrc* push, GstBuffer* buffer) {
    FarepayCamSrc* self = (FarepayCamSrc*)push;
    if (!self->clip.frames) return GST_FLOW_NOT_NEGOTIATED;
    /* A camera's pace: frame n leaves n thirtieths of a second after the first. */
    const gint64 now = g_get_monotonic_time();
    if (self->sent == 0) self->started = now;
    const gint64 due = self->started + (gint64)(self->sent * G_USEC_PER_SEC / FPS);
    if (due > now) g_usleep((gulong)(due - now));
    const guint index = (guint)MIN(self->sent, (guint64)self->clip.frames->len - 1);
    const guint8* grey = g_ptr_array_index(self->clip.frames, index);
    GstMapInfo map;
    if (!gst_buffer_map(buffer, &map, GST_MAP_WRITE)) return GST_FLOW_ERROR;
    const gsize pixels = (gsize)self->clip.width * (gsize)self->clip.height;
    if (map.size < 2 * pixels) {
        gst_buffer_unmap(buffer, &map);
        return GST_FLOW_ERROR;
    }
    for (gsize i = 0; i < pixels; ++i) map.data[2 * i] = grey[i], map.data[2 * i + 1] = 128; /* Y, then U or V */
    gst_buffer_unmap(buffer, &map);
    GST_BUFFER_DURATION(buffer) = GST_SECOND / FPS;
    GST_BUFFER_OFFSET(buffer) = self->sent;
    ++self->sent;
    return GST_FLOW_OK;
}

/* As a live source: a frame's worth of latency at least and a good deal more at most, so that on a
 * loaded machine a sink that waits on the clock shows late frames instead of dropping them all. */
static gboolean src_query(GstBaseSrc* base, GstQuery* query) {
    if (GST_QUERY_TYPE(query) == GST_QUERY_LATENCY) {
        gst_query_set_latency(query, TRUE, GST_SECOND / 10, GST_SECOND);
        return TRUE;
    }
    return GST_BASE_SRC_CLASS(farepay_cam_src_parent_class)->query(base, query);
}

static void src_finalize(GObject* object) {
    FarepayCamSrc* self = (FarepayCamSrc*)object;
    if (self->clip.frames) g_ptr_array_unref(self->clip.frames);
    G_OBJECT_CLASS(farepay_cam_src_parent_class)->finalize(object);
}

static void farepay_cam_src_class_init(FarepayCamSrcClass* klass) {
    static GstStaticPadTemplate src_template =
        GST_STATIC_PAD_TEMPLATE("src", GST_PAD_SRC, GST_PAD_ALWAYS, GST_STATIC_CAPS("video/x-raw, format=YUY2"));
    GstElementClass* element = GST_ELEMENT_CLASS(klass);
    gst_element_class_add_static_pad_template(element, &src_template);
    gst_element_class_set_static_metadata(element, "Farepay test camera", "Source/Video", "Plays a clip of grey frames as a live camera",
                                          "farepay");
    GST_BASE_SRC_CLASS(klass)->get_caps = src_get_caps;
    GST_BASE_SRC_CLASS(klass)->set_caps = src_set_caps;
    GST_BASE_SRC_CLASS(klass)->query = src_query;
    GST_PUSH_SRC_CLASS(klass)->fill = src_fill;
    G_OBJECT_CLASS(klass)->finalize = src_finalize;
}

static void farepay_cam_src_init(FarepayCamSrc* self) {
    gst_base_src_set_live(GST_BASE_SRC(self), TRUE);
    gst_base_src_set_format(GST_BASE_SRC(self), GST_FORMAT_TIME);
    gst_base_src_set_do_timestamp(GST_BASE_SRC(self), TRUE);
}

/* ---- the device and its provider ---- */

typedef struct {
    GstDevice parent;
} FarepayCamDevice;

typedef struct {
    GstDeviceClass parent_class;
} FarepayCamDeviceClass;

G_DEFINE_TYPE(FarepayCamDevice, farepay_cam_device, GST_TYPE_DEVICE)

static GstElement* device_create_element(GstDevice* device, const gchar* name) {
    (void)device;
    return gst_element_factory_make("farepaytestcamsrc", name);
}

static void farepay_cam_device_class_init(FarepayCamDeviceClass* klass) { GST_DEVICE_CLASS(klass)->create_element = device_create_element; }
static void farepay_cam_device_init(FarepayCamDevice* self) { (void)self; }

typedef struct {
    GstDeviceProvider parent;
} FarepayCamProvider;

typedef struct {
    GstDeviceProviderClass parent_class;
} FarepayCamProviderClass;

G_DEFINE_TYPE(FarepayCamProvider, farepay_cam_provider, GST_TYPE_DEVICE_PROVIDER)

static GList* provider_probe(GstDeviceProvider* provider) {
    (void)provider;
    GstCaps* caps = clip_caps();
    if (!caps) return NULL;
    GstStructure* props = gst_structure_new("farepay-test-camera", "device.path", G_TYPE_STRING, "/dev/farepay-test-camera",
                                            "is-default", G_TYPE_BOOLEAN, TRUE, NULL);
    GstDevice* device = g_object_new(farepay_cam_device_get_type(), "display-name", "Farepay test camera", "device-class", "Video/Source",
                                     "caps", caps, "properties", props, NULL);
    gst_caps_unref(caps);
    gst_structure_free(props);
    return g_list_append(NULL, device);
}

static void farepay_cam_provider_class_init(FarepayCamProviderClass* klass) {
    GstDeviceProviderClass* provider = GST_DEVICE_PROVIDER_CLASS(klass);
    provider->probe = provider_probe;
    gst_device_provider_class_set_static_metadata(provider, "Farepay test camera provider", "Source/Video",
                                                  "Lists the camera that plays the test clip", "farepay");
}

static void farepay_cam_provider_init(FarepayCamProvider* self) { (void)self; }

static gboolean plugin_init(GstPlugin* plugin) {
    return gst_element_register(plugin, "farepaytestcamsrc", GST_RANK_NONE, farepay_cam_src_get_type()) &&
           gst_device_provider_register(plugin, "farepaytestcamprovider", GST_RANK_PRIMARY, farepay_cam_provider_get_type());
}

GST_PLUGIN_DEFINE(GST_VERSION_MAJOR, GST_VERSION_MINOR, farepaytestcamera, "A camera for the tests that plays a clip", plugin_init, "1.0",
                  "LGPL", "farepay", "https://localhost/farepay")
