#include "platform/pictures.h"

#include <windows.h>
#include <objbase.h>
#include <propidl.h>
#include <wincodec.h>

#include <fmt/format.h>

#include <algorithm>
#include <utility>

#include "platform/windows/file_handles.h"

namespace velmora::platform {
namespace {

// As on Linux: a picture is refused beyond 16384 × 16384 pixels, whose decoding time grows without bound.
constexpr double kMaxPixels = 16384.0 * 16384.0;
// A picture file larger than this is not a screenshot.
constexpr std::size_t kMaxPictureFile = std::size_t{256} << 20;

template <class T>
class Com {
 public:
  Com() = default;
  Com(const Com&) = delete;
  Com& operator=(const Com&) = delete;
  ~Com() {
    if (object_) object_->Release();
  }
  T* get() const { return object_; }
  T* operator->() const { return object_; }
  T** put() { return &object_; }
  void** put_void() { return reinterpret_cast<void**>(&object_); }

 private:
  T* object_ = nullptr;
};

// COM is started once per thread that makes pictures, in the free-threaded model the imaging factory works in.
bool com_ready() {
  thread_local const bool ready = [] {
    const HRESULT started = ::CoInitializeEx(nullptr, COINIT_MULTITHREADED);
    return SUCCEEDED(started) || started == RPC_E_CHANGED_MODE;
  }();
  return ready;
}

// The WebP container's id, which older SDK headers lack.
constexpr GUID kContainerFormatWebp = {0xe094b0e2, 0x67f2, 0x45b3, {0xb0, 0xea, 0x11, 0x53, 0x37, 0xca, 0x7c, 0xf3}};

std::string failure(std::string_view what, HRESULT result) {
  return fmt::format("{} (код 0x{:08x})", what, static_cast<unsigned>(result));
}

const GUID& container_of(PictureFormat format) {
  switch (format) {
    case PictureFormat::png: return GUID_ContainerFormatPng;
    case PictureFormat::jpeg: return GUID_ContainerFormatJpeg;
    case PictureFormat::webp: return kContainerFormatWebp;
  }
  return GUID_ContainerFormatPng;
}

struct Decoded {
  Com<IWICImagingFactory> factory;
  Com<IWICStream> stream;
  Com<IWICBitmapDecoder> decoder;
  Com<IWICBitmapFrameDecode> frame;
  PictureSize size;
};

// Opens the bytes with the one decoder of `format` and reads the first frame's header only.
Result<void, std::string> open_picture(std::string_view bytes, PictureFormat format, Decoded& out) {
  if (!com_ready()) return err(std::string("не удалось запустить обработку изображений"));
  HRESULT result = ::CoCreateInstance(CLSID_WICImagingFactory, nullptr, CLSCTX_INPROC_SERVER, IID_IWICImagingFactory,
                                      out.factory.put_void());
  if (FAILED(result)) return err(failure("не удалось запустить обработку изображений", result));
  if (FAILED(result = out.factory->CreateStream(out.stream.put())) ||
      FAILED(result = out.stream->InitializeFromMemory(
                 reinterpret_cast<BYTE*>(const_cast<char*>(bytes.data())), static_cast<DWORD>(bytes.size())))) {
    return err(failure("не удалось открыть изображение", result));
  }
  if (FAILED(result = out.factory->CreateDecoder(container_of(format), nullptr, out.decoder.put())) ||
      FAILED(result = out.decoder->Initialize(out.stream.get(), WICDecodeMetadataCacheOnDemand)) ||
      FAILED(result = out.decoder->GetFrame(0, out.frame.put()))) {
    return err(failure("не удалось прочитать изображение", result));
  }
  UINT width = 0, height = 0;
  if (FAILED(result = out.frame->GetSize(&width, &height)) || width == 0 || height == 0) {
    return err(failure("не удалось прочитать изображение", result));
  }
  if (static_cast<double>(width) * height > kMaxPixels) {
    return err(fmt::format("изображение {}×{} слишком велико", width, height));
  }
  out.size = {static_cast<int>(width), static_cast<int>(height)};
  return {};
}

Result<std::string, std::string> make_thumbnail(std::string_view bytes, const ThumbnailRequest& request) {
  Decoded picture;
  if (auto opened = open_picture(bytes, request.format, picture); !opened) return err(std::move(opened).error());
  const PictureSize fitted = request.fit(picture.size);
  if (fitted.width <= 0 || fitted.height <= 0) return err(std::string("не удалось уменьшить изображение"));

  // The scaler asks a decoder that can shrink while it decodes (JPEG) to do so, and averages the rest (Fant).
  Com<IWICBitmapScaler> scaler;
  HRESULT result = picture.factory->CreateBitmapScaler(scaler.put());
  if (FAILED(result) ||
      FAILED(result = scaler->Initialize(picture.frame.get(), static_cast<UINT>(fitted.width),
                                         static_cast<UINT>(fitted.height), WICBitmapInterpolationModeFant))) {
    return err(failure("не удалось уменьшить изображение", result));
  }
  // 8-bit RGB, any transparency dropped.
  Com<IWICFormatConverter> converter;
  if (FAILED(result = picture.factory->CreateFormatConverter(converter.put())) ||
      FAILED(result = converter->Initialize(scaler.get(), GUID_WICPixelFormat24bppBGR, WICBitmapDitherTypeNone,
                                            nullptr, 0.0, WICBitmapPaletteTypeCustom))) {
    return err(failure("не удалось перевести изображение в RGB", result));
  }

  Com<IStream> memory;
  if (FAILED(result = ::CreateStreamOnHGlobal(nullptr, TRUE, memory.put()))) {
    return err(failure("не удалось сделать миниатюру", result));
  }
  Com<IWICBitmapEncoder> encoder;
  Com<IWICBitmapFrameEncode> frame;
  Com<IPropertyBag2> options;
  if (FAILED(result = picture.factory->CreateEncoder(GUID_ContainerFormatJpeg, nullptr, encoder.put())) ||
      FAILED(result = encoder->Initialize(memory.get(), WICBitmapEncoderNoCache)) ||
      FAILED(result = encoder->CreateNewFrame(frame.put(), options.put()))) {
    return err(failure("не удалось сделать миниатюру", result));
  }
  PROPBAG2 quality{};
  quality.pstrName = const_cast<LPOLESTR>(L"ImageQuality");
  VARIANT value;
  ::VariantInit(&value);
  value.vt = VT_R4;
  value.fltVal = static_cast<float>(std::clamp(request.jpegQuality, 1, 100)) / 100.0f;
  options->Write(1, &quality, &value);
  WICPixelFormatGUID pixels = GUID_WICPixelFormat24bppBGR;
  if (FAILED(result = frame->Initialize(options.get())) ||
      FAILED(result = frame->SetSize(static_cast<UINT>(fitted.width), static_cast<UINT>(fitted.height))) ||
      FAILED(result = frame->SetPixelFormat(&pixels)) || FAILED(result = frame->WriteSource(converter.get(), nullptr)) ||
      FAILED(result = frame->Commit()) || FAILED(result = encoder->Commit())) {
    return err(failure("не удалось сделать миниатюру", result));
  }
  HGLOBAL global = nullptr;
  STATSTG status{};
  if (FAILED(result = ::GetHGlobalFromStream(memory.get(), &global)) ||
      FAILED(result = memory->Stat(&status, STATFLAG_NONAME))) {
    return err(failure("не удалось сделать миниатюру", result));
  }
  const void* data = ::GlobalLock(global);
  if (!data) return err(std::string("не удалось сделать миниатюру"));
  std::string jpeg(static_cast<const char*>(data), static_cast<std::size_t>(status.cbSize.QuadPart));
  ::GlobalUnlock(global);
  return jpeg;
}

// The picture file's bytes, never through a link: the picture read is the file that was listed.
Result<std::string, std::string> read_picture_file(const std::filesystem::path& file) {
  auto handle = open_regular_for_reading(file, false);
  if (!handle) return err(handle.error().message());
  LARGE_INTEGER size{};
  if (!::GetFileSizeEx(handle->get(), &size)) return err(last_windows_error().message());
  if (static_cast<unsigned long long>(size.QuadPart) > kMaxPictureFile) {
    return err(std::string("файл изображения слишком велик"));
  }
  std::string bytes(static_cast<std::size_t>(size.QuadPart), '\0');
  std::size_t done = 0;
  while (done < bytes.size()) {
    auto got = read_some(handle->get(), bytes.data() + done, bytes.size() - done);
    if (!got) return err(got.error().message());
    if (*got == 0) break;
    done += *got;
  }
  bytes.resize(done);
  return bytes;
}

}  // namespace

Result<std::string, std::string> jpeg_thumbnail_of_file(const std::filesystem::path& file,
                                                        const ThumbnailRequest& request) {
  auto bytes = read_picture_file(file);
  if (!bytes) return err(std::move(bytes).error());
  return jpeg_thumbnail_of_bytes(*bytes, request);
}

Result<std::string, std::string> jpeg_thumbnail_of_bytes(std::string_view bytes, const ThumbnailRequest& request) {
  if (bytes.empty()) return err(std::string("пустой файл"));
  return make_thumbnail(bytes, request);
}

Result<PictureSize, std::string> picture_size_of_file(const std::filesystem::path& file, PictureFormat format) {
  auto bytes = read_picture_file(file);
  if (!bytes) return err(std::move(bytes).error());
  if (bytes->empty()) return err(std::string("пустой файл"));
  Decoded picture;
  if (auto opened = open_picture(*bytes, format, picture); !opened) return err(std::move(opened).error());
  return picture.size;
}

}  // namespace velmora::platform
