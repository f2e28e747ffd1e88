/*
 * Runs one step of the particle kernel on a Vulkan device and blocks the caller until the result
 * is back. GpuIntegrator::step() builds a GpuCompute on first use and calls its run() under
 * mutex_, which gives the shared queue, command pool and memory blocks one user at a time. run()
 * fills mapped memory, dispatches the kernel, copies the result to a staging buffer and waits on a
 * fence before the caller's `read` gets it. A failed start throws StartError, which step() turns
 * into text, while run() returns its error text directly, empty on success.
 */
#include "gpu/GpuCompute.h"

#include <vulkan/vulkan.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <utility>

#include "gpu/ParticleKernel.spv.h"

namespace tival {
namespace {

// run() divides the particle count by this to get the number of groups, so it has to equal the
// shader's own local size. A larger value here would leave the last particles without an
// invocation.
constexpr std::uint32_t WORKGROUP_SIZE = 64;  // local_size_x of ParticleKernel.comp

// The steady clock never runs backwards, so a change of the system time cannot distort a timing.
double msSince(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

std::string resultText(VkResult r) {
  switch (r) {
    case VK_SUCCESS: return "success";
    case VK_TIMEOUT: return "timed out";
    case VK_ERROR_OUT_OF_HOST_MEMORY: return "out of host memory";
    case VK_ERROR_OUT_OF_DEVICE_MEMORY: return "out of device memory";
    case VK_ERROR_INITIALIZATION_FAILED: return "initialization failed";
    case VK_ERROR_DEVICE_LOST: return "device lost";
    case VK_ERROR_MEMORY_MAP_FAILED: return "memory map failed";
    case VK_ERROR_LAYER_NOT_PRESENT: return "layer not present";
    case VK_ERROR_EXTENSION_NOT_PRESENT: return "extension not present";
    case VK_ERROR_FEATURE_NOT_PRESENT: return "feature not present";
    case VK_ERROR_INCOMPATIBLE_DRIVER: return "incompatible driver";
    case VK_ERROR_TOO_MANY_OBJECTS: return "too many objects";
    // Codes without a case still give a usable message: VK_ERROR_FORMAT_NOT_SUPPORTED comes out as
    // "Vulkan error -11".
    default: return "Vulkan error " + std::to_string(static_cast<int>(r));
  }
}

bool devicesHidden() {
  const char* v = std::getenv("TIVAL_GPU_DISABLE");
  // A non-empty value other than exactly "0" or "false" hides the devices: "1" does, and so does
  // "False", as the comparison is case-sensitive. An unset or empty variable leaves them visible.
  return v && *v && std::strcmp(v, "0") != 0 && std::strcmp(v, "false") != 0;
}

// Discrete GPUs first, then integrated, virtual, and the CPU (Mesa's
// lavapipe) last, so every machine has one and a real GPU wins.
int deviceRank(VkPhysicalDeviceType type) {
  switch (type) {
    case VK_PHYSICAL_DEVICE_TYPE_DISCRETE_GPU: return 4;
    case VK_PHYSICAL_DEVICE_TYPE_INTEGRATED_GPU: return 3;
    case VK_PHYSICAL_DEVICE_TYPE_VIRTUAL_GPU: return 2;
    case VK_PHYSICAL_DEVICE_TYPE_CPU: return 1;
    // Rank 0 still beats the -1 that pickDevice() starts from, so a device of an unlisted type is
    // used when there is nothing better.
    default: return 0;
  }
}

// A zeroed Vulkan info structure of the given type.
template <typename T>
T vkStruct(VkStructureType type) {
  // The braces zero the members not set later. Vulkan follows pNext when it is not null, so
  // leftover stack bytes there would be read as a pointer.
  T s{};
  s.sType = type;
  return s;
}

// A failed step of the start, with its text.
struct StartError {
  std::string text;
};

// The result text is appended directly, so `what` brings its own separator: "Failed to create
// device: " becomes "Failed to create device: device lost".
void check(VkResult r, const char* what) {
  if (r != VK_SUCCESS) throw StartError{std::string(what) + resultText(r)};
}

}  // namespace

// The Vulkan objects that live as long as the integrator: instance, device,
// queue, the kernel's pipeline and the command pool.
class GpuCompute {
 public:
  GpuCompute() = default;

  // Builds everything or throws StartError; the destructor releases what was
  // made before a failure.
  void start() {
    auto app = vkStruct<VkApplicationInfo>(VK_STRUCTURE_TYPE_APPLICATION_INFO);
    app.pApplicationName = "Tival Desktop";
    app.apiVersion = VK_API_VERSION_1_0;
    auto instanceInfo = vkStruct<VkInstanceCreateInfo>(VK_STRUCTURE_TYPE_INSTANCE_CREATE_INFO);
    instanceInfo.pApplicationInfo = &app;
    // Without a loader driver there is no instance, and so no adapter.
    if (vkCreateInstance(&instanceInfo, nullptr, &instance_) != VK_SUCCESS) {
      // The destructor tests instance_, so a failed create has to leave it null.
      instance_ = VK_NULL_HANDLE;
      throw StartError{"Failed to find suitable GPU adapter"};
    }
    // The order follows what each step needs: the device is picked from the instance, its queue
    // family goes into createDevice(), and the pipeline and the command pool belong to the
    // finished device.
    pickDevice();
    createDevice();
    createPipeline();
    auto poolInfo = vkStruct<VkCommandPoolCreateInfo>(VK_STRUCTURE_TYPE_COMMAND_POOL_CREATE_INFO);
    poolInfo.flags = VK_COMMAND_POOL_CREATE_RESET_COMMAND_BUFFER_BIT | VK_COMMAND_POOL_CREATE_TRANSIENT_BIT;
    // Command buffers from this pool may only be submitted to queues of the same family, so it has
    // to be the one queue_ comes from.
    poolInfo.queueFamilyIndex = queueFamily_;
    check(vkCreateCommandPool(device_, &poolInfo, nullptr, &commandPool_), "Failed to create command pool: ");
  }

  // Copes with a start that stopped half-way: handles not reached yet are still VK_NULL_HANDLE,
  // which the vkDestroy calls ignore, and release() returns at once for a block without memory.
  // Objects made from the device go before it, and the device goes before the instance, as Vulkan
  // requires.
  ~GpuCompute() {
    if (device_) {
      vkDeviceWaitIdle(device_);
      release(particleBlock_);
      release(paramsBlock_);
      release(readBackBlock_);
      vkDestroyCommandPool(device_, commandPool_, nullptr);
      vkDestroyPipeline(device_, pipeline_, nullptr);
      vkDestroyPipelineLayout(device_, pipelineLayout_, nullptr);
      vkDestroyDescriptorSetLayout(device_, setLayout_, nullptr);
      vkDestroyShaderModule(device_, shader_, nullptr);
      vkDestroyDevice(device_, nullptr);
    }
    if (instance_) vkDestroyInstance(instance_, nullptr);
  }

  // A copy would destroy the same handles a second time.
  GpuCompute(const GpuCompute&) = delete;
  GpuCompute& operator=(const GpuCompute&) = delete;

  const std::string& deviceName() const { return deviceName_; }

  // Needs a completed start(), a particle count above zero and a caller holding the integrator's
  // mutex, because nothing in here guards the queue, the pool or the blocks.
  std::string run(const ParticleTransfer& particles, const SimParams& params, GpuStepTimings* timings);

 private:
  // A buffer made for one call, bound into one of the integrator's memory
  // blocks and released with the call.
  struct Buffer {
    // Stays null until vkCreateBuffer has succeeded, so the destructor does nothing for a buffer
    // that was never made.
    VkDevice device = VK_NULL_HANDLE;
    VkBuffer buffer = VK_NULL_HANDLE;
    VkMemoryRequirements needs{};
    ~Buffer() {
      if (device) vkDestroyBuffer(device, buffer, nullptr);
    }
  };

  // Host-visible memory kept for the integrator's life and mapped once. The
  // buffers stay per call, but binding them here means a call allocates,
  // maps and first-touches no fresh memory. Grows to the largest call seen.
  struct MemoryBlock {
    VkDeviceMemory memory = VK_NULL_HANDLE;
    VkDeviceSize size = 0;
    // An index into memoryTypes_, meaningful only while `memory` is set: an empty block also holds
    // 0, which is a valid index.
    std::uint32_t type = 0;
    // Points at the block's first byte until release() unmaps it. Since bindInto() may replace the
    // block, do not keep this pointer across calls.
    std::uint8_t* mapped = nullptr;
  };

  void pickDevice();
  void createDevice();
  void createPipeline();
  // "" or the reason the buffer could not be made.
  std::string createBuffer(Buffer& b, VkDeviceSize size, VkBufferUsageFlags usage);
  // Binds `buffer` at the start of `block`, first making the block big
  // enough and of a memory type the buffer takes. "" or the reason.
  std::string bindInto(MemoryBlock& block, bool readBack, const Buffer& buffer);
  void release(MemoryBlock& block);

  VkInstance instance_ = VK_NULL_HANDLE;
  VkPhysicalDevice physical_ = VK_NULL_HANDLE;
  VkPhysicalDeviceMemoryProperties memoryTypes_{};
  VkDevice device_ = VK_NULL_HANDLE;
  // Belongs to device_, as physical_ belongs to the instance, so neither has a destroy call.
  VkQueue queue_ = VK_NULL_HANDLE;
  std::uint32_t queueFamily_ = 0;
  VkShaderModule shader_ = VK_NULL_HANDLE;
  VkDescriptorSetLayout setLayout_ = VK_NULL_HANDLE;
  VkPipelineLayout pipelineLayout_ = VK_NULL_HANDLE;
  VkPipeline pipeline_ = VK_NULL_HANDLE;
  VkCommandPool commandPool_ = VK_NULL_HANDLE;
  // One block per buffer of a call: each buffer may take other memory types.
  MemoryBlock particleBlock_;
  MemoryBlock paramsBlock_;
  MemoryBlock readBackBlock_;  // the staging buffer
  std::string deviceName_;
};

// Takes the highest-ranked device that has a compute queue family. The test is a strict
// greater-than, so the first one listed wins a tie: with an integrated GPU (3) followed by two
// discrete ones (4 and 4), the second device in the list is used.
void GpuCompute::pickDevice() {
  std::uint32_t count = 0;
  vkEnumeratePhysicalDevices(instance_, &count, nullptr);
  std::vector<VkPhysicalDevice> devices(count);
  if (count) vkEnumeratePhysicalDevices(instance_, &count, devices.data());
  // Emptying the list, rather than returning here, leads to the same error as on a machine with no
  // device.
  if (devicesHidden()) devices.clear();
  int bestRank = -1;
  for (VkPhysicalDevice d : devices) {
    std::uint32_t familyCount = 0;
    vkGetPhysicalDeviceQueueFamilyProperties(d, &familyCount, nullptr);
    std::vector<VkQueueFamilyProperties> families(familyCount);
    vkGetPhysicalDeviceQueueFamilyProperties(d, &familyCount, families.data());
    for (std::uint32_t f = 0; f < familyCount; ++f) {
      if (!(families[f].queueFlags & VK_QUEUE_COMPUTE_BIT)) continue;
      VkPhysicalDeviceProperties props;
      vkGetPhysicalDeviceProperties(d, &props);
      if (deviceRank(props.deviceType) > bestRank) {
        bestRank = deviceRank(props.deviceType);
        physical_ = d;
        queueFamily_ = f;
        deviceName_ = props.deviceName;
      }
      // The first compute family is enough, as one queue is all that createDevice() asks for.
      break;
    }
  }
  if (!physical_) throw StartError{"Failed to find suitable GPU adapter"};
  // A physical device's memory types do not change, so this one query serves each later
  // bindInto().
  vkGetPhysicalDeviceMemoryProperties(physical_, &memoryTypes_);
}

void GpuCompute::createDevice() {
  const float priority = 1.0f;
  auto queueInfo = vkStruct<VkDeviceQueueCreateInfo>(VK_STRUCTURE_TYPE_DEVICE_QUEUE_CREATE_INFO);
  queueInfo.queueFamilyIndex = queueFamily_;
  queueInfo.queueCount = 1;
  // Only the pointer is stored, so `priority` has to live until vkCreateDevice returns.
  queueInfo.pQueuePriorities = &priority;
  // No optional features, the device's default limits.
  auto deviceInfo = vkStruct<VkDeviceCreateInfo>(VK_STRUCTURE_TYPE_DEVICE_CREATE_INFO);
  deviceInfo.queueCreateInfoCount = 1;
  deviceInfo.pQueueCreateInfos = &queueInfo;
  check(vkCreateDevice(physical_, &deviceInfo, nullptr, &device_), "Failed to create device: ");
  vkGetDeviceQueue(device_, queueFamily_, 0, &queue_);
}

void GpuCompute::createPipeline() {
  auto shaderInfo = vkStruct<VkShaderModuleCreateInfo>(VK_STRUCTURE_TYPE_SHADER_MODULE_CREATE_INFO);
  // Vulkan wants this size in bytes, although pCode points to 32-bit words.
  shaderInfo.codeSize = sizeof(PARTICLE_KERNEL_SPIRV);
  shaderInfo.pCode = PARTICLE_KERNEL_SPIRV;
  check(vkCreateShaderModule(device_, &shaderInfo, nullptr, &shader_), "Failed to create shader module: ");

  // Binding 0: the particles (read-write storage); binding 1: SimParams.
  VkDescriptorSetLayoutBinding bindings[2]{};
  // The binding numbers and types appear again in run(), in the pool sizes and the descriptor
  // writes, and the shader has to agree with them. Change them all together.
  bindings[0].binding = 0;
  bindings[0].descriptorType = VK_DESCRIPTOR_TYPE_STORAGE_BUFFER;
  bindings[0].descriptorCount = 1;
  bindings[0].stageFlags = VK_SHADER_STAGE_COMPUTE_BIT;
  bindings[1].binding = 1;
  bindings[1].descriptorType = VK_DESCRIPTOR_TYPE_UNIFORM_BUFFER;
  bindings[1].descriptorCount = 1;
  bindings[1].stageFlags = VK_SHADER_STAGE_COMPUTE_BIT;
  auto setInfo = vkStruct<VkDescriptorSetLayoutCreateInfo>(VK_STRUCTURE_TYPE_DESCRIPTOR_SET_LAYOUT_CREATE_INFO);
  setInfo.bindingCount = 2;
  setInfo.pBindings = bindings;
  check(vkCreateDescriptorSetLayout(device_, &setInfo, nullptr, &setLayout_),
        "Failed to create bind group layout: ");

  auto layoutInfo = vkStruct<VkPipelineLayoutCreateInfo>(VK_STRUCTURE_TYPE_PIPELINE_LAYOUT_CREATE_INFO);
  layoutInfo.setLayoutCount = 1;
  layoutInfo.pSetLayouts = &setLayout_;
  check(vkCreatePipelineLayout(device_, &layoutInfo, nullptr, &pipelineLayout_),
        "Failed to create pipeline layout: ");

  auto pipelineInfo = vkStruct<VkComputePipelineCreateInfo>(VK_STRUCTURE_TYPE_COMPUTE_PIPELINE_CREATE_INFO);
  pipelineInfo.stage.sType = VK_STRUCTURE_TYPE_PIPELINE_SHADER_STAGE_CREATE_INFO;
  pipelineInfo.stage.stage = VK_SHADER_STAGE_COMPUTE_BIT;
  pipelineInfo.stage.module = shader_;
  pipelineInfo.stage.pName = "main";
  pipelineInfo.layout = pipelineLayout_;
  check(vkCreateComputePipelines(device_, VK_NULL_HANDLE, 1, &pipelineInfo, nullptr, &pipeline_),
        "Failed to create compute pipeline: ");
}

// Makes only the handle, which has no memory until bindInto(). The driver may need more bytes than
// `size`, so blocks are sized from `needs`.
std::string GpuCompute::createBuffer(Buffer& b, VkDeviceSize size, VkBufferUsageFlags usage) {
  auto info = vkStruct<VkBufferCreateInfo>(VK_STRUCTURE_TYPE_BUFFER_CREATE_INFO);
  info.size = size;
  info.usage = usage;
  info.sharingMode = VK_SHARING_MODE_EXCLUSIVE;
  if (VkResult r = vkCreateBuffer(device_, &info, nullptr, &b.buffer); r != VK_SUCCESS)
    return "Failed to create buffer: " + resultText(r);
  b.device = device_;
  vkGetBufferMemoryRequirements(device_, b.buffer, &b.needs);
  return {};
}

void GpuCompute::release(MemoryBlock& block) {
  if (!block.memory) return;
  vkUnmapMemory(device_, block.memory);
  vkFreeMemory(device_, block.memory, nullptr);
  // Back to the empty state, so a second release() does nothing and bindInto() sees that it must
  // allocate.
  block = {};
}

// Keeps the block if it has the chosen type and enough room. Otherwise the block is replaced and
// its contents are lost, so run() writes only after binding. Offset 0 meets any alignment, which
// is why needs.alignment is not looked at.
std::string GpuCompute::bindInto(MemoryBlock& block, bool readBack, const Buffer& buffer) {
  const std::uint32_t typeBits = buffer.needs.memoryTypeBits;
  const VkDeviceSize end = buffer.needs.size;
  // Every buffer is written or read by the host, so its memory is mappable
  // and coherent. Among those, device-local memory is best for the kernel's
  // buffer and cached memory for the one read back.
  const VkMemoryPropertyFlags required = VK_MEMORY_PROPERTY_HOST_VISIBLE_BIT | VK_MEMORY_PROPERTY_HOST_COHERENT_BIT;
  const VkMemoryPropertyFlags wanted =
      readBack ? VK_MEMORY_PROPERTY_HOST_CACHED_BIT : VK_MEMORY_PROPERTY_DEVICE_LOCAL_BIT;
  int chosen = -1;
  for (std::uint32_t i = 0; i < memoryTypes_.memoryTypeCount; ++i) {
    const VkMemoryPropertyFlags flags = memoryTypes_.memoryTypes[i].propertyFlags;
    if (!(typeBits & (1u << i)) || (flags & required) != required) continue;
    // The first usable type is the fallback, and the first one with the wanted flag replaces it
    // for good. If types 0 and 2 both qualify and only 2 is device-local, the particle block
    // starts with 0 and ends with 2. Without such a type the fallback stays.
    if (chosen < 0 || ((flags & wanted) && !(memoryTypes_.memoryTypes[chosen].propertyFlags & wanted)))
      chosen = static_cast<int>(i);
  }
  if (chosen < 0) return "Failed to create buffer: no host-visible memory";
  // A 1000-byte block asked for 1200 bytes becomes 1500, one asked for 4000 becomes 4000, and a
  // request for 900 leaves it alone. A change of memory type allocates just the size needed.
  if (!block.memory || block.type != static_cast<std::uint32_t>(chosen) || block.size < end) {
    // Outgrown: room for half as much again, so slowly growing calls do not
    // reallocate every time.
    const VkDeviceSize grown = block.type == static_cast<std::uint32_t>(chosen) ? block.size + block.size / 2 : 0;
    // Freed before the new allocation, so the two never take up memory together. `grown` has to be
    // worked out first, because release() zeroes the size and the type.
    release(block);
    auto alloc = vkStruct<VkMemoryAllocateInfo>(VK_STRUCTURE_TYPE_MEMORY_ALLOCATE_INFO);
    alloc.allocationSize = std::max<VkDeviceSize>(end, grown);
    alloc.memoryTypeIndex = static_cast<std::uint32_t>(chosen);
    if (VkResult r = vkAllocateMemory(device_, &alloc, nullptr, &block.memory); r != VK_SUCCESS) {
      // The old memory is already gone, so the block must read as empty for the next call to
      // allocate afresh.
      block = {};
      return "Failed to create buffer: " + resultText(r);
    }
    void* mapped = nullptr;
    if (VkResult r = vkMapMemory(device_, block.memory, 0, VK_WHOLE_SIZE, 0, &mapped); r != VK_SUCCESS) {
      // Freed directly, because release() would unmap memory that was never mapped.
      vkFreeMemory(device_, block.memory, nullptr);
      block = {};
      return "Failed to map buffer: " + resultText(r);
    }
    block.size = alloc.allocationSize;
    block.type = alloc.memoryTypeIndex;
    block.mapped = static_cast<std::uint8_t*>(mapped);
  }
  if (VkResult r = vkBindBufferMemory(device_, buffer.buffer, block.memory, 0); r != VK_SUCCESS)
    return "Failed to create buffer: " + resultText(r);
  return {};
}

// An error return comes before particles.read() and before `timings` is written, so a failed step
// leaves the caller's records and timings as they were.
std::string GpuCompute::run(const ParticleTransfer& particles, const SimParams& params, GpuStepTimings* timings) {
  GpuStepTimings spent;
  auto phase = std::chrono::steady_clock::now();
  // The count is above zero here, since step() returns early for an empty call. Vulkan does not
  // allow a buffer of size 0.
  const VkDeviceSize bytes = particles.count * sizeof(GpuParticle);

  // Per-call buffers: the particles, the parameters, and the staging buffer
  // the result is copied into for reading.
  Buffer particleBuffer, paramsBuffer, staging;
  if (std::string e = createBuffer(particleBuffer, bytes,
                                   VK_BUFFER_USAGE_STORAGE_BUFFER_BIT | VK_BUFFER_USAGE_TRANSFER_SRC_BIT |
                                       VK_BUFFER_USAGE_TRANSFER_DST_BIT);
      !e.empty())
    return e;
  if (std::string e = createBuffer(paramsBuffer, sizeof(SimParams), VK_BUFFER_USAGE_UNIFORM_BUFFER_BIT); !e.empty())
    return e;
  if (std::string e = createBuffer(staging, bytes, VK_BUFFER_USAGE_TRANSFER_DST_BIT); !e.empty()) return e;
  if (std::string e = bindInto(particleBlock_, false, particleBuffer); !e.empty()) return e;
  if (std::string e = bindInto(paramsBlock_, false, paramsBuffer); !e.empty()) return e;
  if (std::string e = bindInto(readBackBlock_, true, staging); !e.empty()) return e;
  // The mapped pointers are taken only now, since the binds above may have replaced the blocks.
  // Coherent memory needs no flush, and vkQueueSubmit makes earlier host writes visible to the
  // device, so the upload has no barrier of its own.
  particles.write(reinterpret_cast<GpuParticle*>(particleBlock_.mapped));
  std::memcpy(paramsBlock_.mapped, &params, sizeof params);
  spent.uploadMs = msSince(phase);
  phase = std::chrono::steady_clock::now();

  // The bind group: one set of the two bindings, from a pool of its own.
  VkDescriptorPoolSize poolSizes[2] = {{VK_DESCRIPTOR_TYPE_STORAGE_BUFFER, 1}, {VK_DESCRIPTOR_TYPE_UNIFORM_BUFFER, 1}};
  auto poolInfo = vkStruct<VkDescriptorPoolCreateInfo>(VK_STRUCTURE_TYPE_DESCRIPTOR_POOL_CREATE_INFO);
  poolInfo.maxSets = 1;
  poolInfo.poolSizeCount = 2;
  poolInfo.pPoolSizes = poolSizes;
  VkDescriptorPool descriptorPool = VK_NULL_HANDLE;
  if (VkResult r = vkCreateDescriptorPool(device_, &poolInfo, nullptr, &descriptorPool); r != VK_SUCCESS)
    return "Failed to create bind group: " + resultText(r);
  VkFence fence = VK_NULL_HANDLE;
  VkCommandBuffer commands = VK_NULL_HANDLE;
  // Releases the call's descriptor pool, fence and command buffer on every way out.
  struct CallObjects {
    VkDevice device;
    VkCommandPool pool;
    // Held by reference because the fence and the command buffer are still null when this object
    // is built. It is declared after the three buffers and so destroyed before them, which removes
    // the commands and the descriptor set while the buffers they name still exist.
    VkDescriptorPool& descriptors;
    VkFence& fence;
    VkCommandBuffer& commands;
    ~CallObjects() {
      if (commands) vkFreeCommandBuffers(device, pool, 1, &commands);
      vkDestroyFence(device, fence, nullptr);
      vkDestroyDescriptorPool(device, descriptors, nullptr);
    }
  } release{device_, commandPool_, descriptorPool, fence, commands};

  auto setAlloc = vkStruct<VkDescriptorSetAllocateInfo>(VK_STRUCTURE_TYPE_DESCRIPTOR_SET_ALLOCATE_INFO);
  setAlloc.descriptorPool = descriptorPool;
  setAlloc.descriptorSetCount = 1;
  setAlloc.pSetLayouts = &setLayout_;
  // Goes away with its pool, so the set has no release of its own.
  VkDescriptorSet set = VK_NULL_HANDLE;
  if (VkResult r = vkAllocateDescriptorSets(device_, &setAlloc, &set); r != VK_SUCCESS)
    return "Failed to create bind group: " + resultText(r);
  // VK_WHOLE_SIZE reaches to the end of the buffer, not of the block, so the spare room of a grown
  // block stays out of the kernel's view.
  VkDescriptorBufferInfo particleInfo{particleBuffer.buffer, 0, VK_WHOLE_SIZE};
  VkDescriptorBufferInfo paramsInfo{paramsBuffer.buffer, 0, VK_WHOLE_SIZE};
  VkWriteDescriptorSet writes[2]{};
  writes[0].sType = VK_STRUCTURE_TYPE_WRITE_DESCRIPTOR_SET;
  writes[0].dstSet = set;
  writes[0].dstBinding = 0;
  writes[0].descriptorCount = 1;
  writes[0].descriptorType = VK_DESCRIPTOR_TYPE_STORAGE_BUFFER;
  writes[0].pBufferInfo = &particleInfo;
  // The copy keeps the set and the count, and the next lines replace the binding, type and buffer.
  writes[1] = writes[0];
  writes[1].dstBinding = 1;
  writes[1].descriptorType = VK_DESCRIPTOR_TYPE_UNIFORM_BUFFER;
  writes[1].pBufferInfo = &paramsInfo;
  vkUpdateDescriptorSets(device_, 2, writes, 0, nullptr);

  auto cbAlloc = vkStruct<VkCommandBufferAllocateInfo>(VK_STRUCTURE_TYPE_COMMAND_BUFFER_ALLOCATE_INFO);
  cbAlloc.commandPool = commandPool_;
  cbAlloc.level = VK_COMMAND_BUFFER_LEVEL_PRIMARY;
  cbAlloc.commandBufferCount = 1;
  if (VkResult r = vkAllocateCommandBuffers(device_, &cbAlloc, &commands); r != VK_SUCCESS) {
    // Keeps CallObjects from freeing a command buffer that was not allocated.
    commands = VK_NULL_HANDLE;
    return "Failed to record commands: " + resultText(r);
  }
  auto begin = vkStruct<VkCommandBufferBeginInfo>(VK_STRUCTURE_TYPE_COMMAND_BUFFER_BEGIN_INFO);
  begin.flags = VK_COMMAND_BUFFER_USAGE_ONE_TIME_SUBMIT_BIT;
  vkBeginCommandBuffer(commands, &begin);
  vkCmdBindPipeline(commands, VK_PIPELINE_BIND_POINT_COMPUTE, pipeline_);
  vkCmdBindDescriptorSets(commands, VK_PIPELINE_BIND_POINT_COMPUTE, pipelineLayout_, 0, 1, &set, 0, nullptr);
  // Rounds up so that a part-filled last group still runs: 64 particles give 1 group, 65 give 2
  // and 1000 give 16.
  const auto groups = static_cast<std::uint32_t>((particles.count + WORKGROUP_SIZE - 1) / WORKGROUP_SIZE);
  vkCmdDispatch(commands, groups, 1, 1);
  // The kernel's writes before the copy, the copy before the host reads.
  auto toCopy = vkStruct<VkMemoryBarrier>(VK_STRUCTURE_TYPE_MEMORY_BARRIER);
  // Commands in one buffer may overlap unless a barrier orders them. Without this one the copy
  // could pick up records the kernel has not finished.
  toCopy.srcAccessMask = VK_ACCESS_SHADER_WRITE_BIT;
  toCopy.dstAccessMask = VK_ACCESS_TRANSFER_READ_BIT;
  vkCmdPipelineBarrier(commands, VK_PIPELINE_STAGE_COMPUTE_SHADER_BIT, VK_PIPELINE_STAGE_TRANSFER_BIT, 0, 1, &toCopy,
                       0, nullptr, 0, nullptr);
  VkBufferCopy region{0, 0, bytes};
  vkCmdCopyBuffer(commands, particleBuffer.buffer, staging.buffer, 1, &region);
  auto toHost = vkStruct<VkMemoryBarrier>(VK_STRUCTURE_TYPE_MEMORY_BARRIER);
  // A fence wait alone does not promise that the host sees the device's writes, so this barrier is
  // needed for the read after the wait.
  toHost.srcAccessMask = VK_ACCESS_TRANSFER_WRITE_BIT;
  toHost.dstAccessMask = VK_ACCESS_HOST_READ_BIT;
  vkCmdPipelineBarrier(commands, VK_PIPELINE_STAGE_TRANSFER_BIT, VK_PIPELINE_STAGE_HOST_BIT, 0, 1, &toHost, 0,
                       nullptr, 0, nullptr);
  if (VkResult r = vkEndCommandBuffer(commands); r != VK_SUCCESS)
    return "Failed to record commands: " + resultText(r);

  auto fenceInfo = vkStruct<VkFenceCreateInfo>(VK_STRUCTURE_TYPE_FENCE_CREATE_INFO);
  if (VkResult r = vkCreateFence(device_, &fenceInfo, nullptr, &fence); r != VK_SUCCESS)
    return "Failed to submit work: " + resultText(r);
  auto submit = vkStruct<VkSubmitInfo>(VK_STRUCTURE_TYPE_SUBMIT_INFO);
  submit.commandBufferCount = 1;
  submit.pCommandBuffers = &commands;
  // Once submitted, the device uses this call's buffers and command buffer, so they must not be
  // released before the fence signals. The wait has no practical time limit.
  if (VkResult r = vkQueueSubmit(queue_, 1, &submit, fence); r != VK_SUCCESS)
    return "Failed to submit work: " + resultText(r);
  // Blocks this worker until the device is done.
  if (vkWaitForFences(device_, 1, &fence, VK_TRUE, UINT64_MAX) != VK_SUCCESS)
    return "Failed to receive mapping result";
  spent.dispatchMs = msSince(phase);
  phase = std::chrono::steady_clock::now();

  // The block is coherent and stays mapped; the fence has made the copy
  // visible to the host.
  particles.read(reinterpret_cast<const GpuParticle*>(readBackBlock_.mapped));
  spent.readBackMs = msSince(phase);
  if (timings) *timings = spent;
  return {};
}

// Defined here, where GpuCompute is complete. The header only declares that class, and unique_ptr
// needs the full type to delete it.
GpuIntegrator::GpuIntegrator() = default;
GpuIntegrator::~GpuIntegrator() = default;

std::string GpuIntegrator::step(std::vector<GpuParticle>& particles, SimParams params, GpuStepTimings* timings) {
  const std::size_t bytes = particles.size() * sizeof(GpuParticle);
  // The lambdas refer to the caller's vector and to the local `bytes`. That works because the
  // inner call runs both callbacks, if at all, before it returns.
  return step(ParticleTransfer{particles.size(),
                               [&](GpuParticle* out) { std::memcpy(out, particles.data(), bytes); },
                               [&](const GpuParticle* in) { std::memcpy(particles.data(), in, bytes); }},
              params, timings);
}

std::string GpuIntegrator::step(const ParticleTransfer& particles, SimParams params, GpuStepTimings* timings) {
  if (particles.count == 0) return {};  // nothing to move: the GPU is not touched
  bool started;
  {
    // The lock covers only the look at compute_, so deviceName() does not have to wait while a
    // first call builds the pipeline.
    std::lock_guard lock(mutex_);
    started = compute_ != nullptr;
  }
  if (!started) {
    // Built outside the lock: two first calls may both start, and the
    // later one's integrator is kept.
    std::cout << "🚀 Initializing GPU compute..." << std::endl;
    auto fresh = std::make_unique<GpuCompute>();
    try {
      fresh->start();
    } catch (const StartError& e) {
      return "Failed to initialize GPU: " + e.text;
    }
    // Atomic because it changes here without the lock and pipelineCreations() reads it without
    // one. A start that threw is not counted.
    ++pipelineCreations_;
    // Ends with this block, which matters because std::mutex cannot be locked twice by one thread
    // and the lock below follows. An object replaced here is not in use, as run() is only called
    // under the same mutex.
    std::lock_guard lock(mutex_);
    compute_ = std::move(fresh);
    std::cout << "✅ GPU compute initialized successfully" << std::endl;
  }
  // Held for the entire run, so other steps queue up here and deviceName() waits too.
  std::lock_guard lock(mutex_);
  if (!compute_) return "GPU compute not initialized";
  // Changes this function's own copy, so a count set by the caller is ignored and the kernel gets
  // the transfer's.
  params.particleCount = static_cast<std::uint32_t>(particles.count);
  return compute_->run(particles, params, timings);
}

std::string GpuIntegrator::deviceName() const {
  std::lock_guard lock(mutex_);
  // Returns a copy made under the lock, since a reference would dangle if compute_ were replaced
  // afterwards.
  return compute_ ? compute_->deviceName() : std::string();
}

}  // namespace tival
